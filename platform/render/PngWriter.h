#pragma once
// Writing RGBA8 pictures as PNG files, quickly: drawing a frame costs a few milliseconds, and a PNG at a high
// compression level would cost ten times more, so frames are written at zlib's fastest level.
#include <cstdint>
#include <span>
#include <string>

#include "platform/core/Result.h"

namespace pw {

// Writes width x height RGBA8 pixels, rows top-down, tightly packed (rgba.size() == width * height * 4).
// A failure names the file and the reason; a partly written file is removed.
Result<void> WritePng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgba);

}  // namespace pw
