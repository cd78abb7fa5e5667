#pragma once
// Writing RGBA8 pictures as PNG files, quickly: drawing a frame costs a few milliseconds, and a PNG at a high
// compression level would cost ten times more, so frames are written at zlib's fastest level.
#include <cstdint>
#include <span>
#include <string>

#include "platform/core/Result.h"

namespace pw {

// Writes width x height RGBA8 pixels, rows top-down, tightly packed (rgba.size() == width * height * 4).
// The picture is written to a new file beside PATH and renamed over it when whole, so PATH is either what it
// was or the whole picture; a PATH that exists and is not a regular file (a folder, a device, a link) is
// refused and left alone. A failure names the file and the reason.
Result<void> WritePng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgba);

// Whether a picture may be written to PATH: it is absent or a regular file. The error names PATH and what it
// is.
Result<void> CheckPictureDestination(const std::string& path);

}  // namespace pw
