#pragma once
// PNG pictures: decoding outside content into textures, and writing RGBA8 pixels as PNG.
// Decoding is safe on any input: malformed, truncated or oversized files give an error naming the picture and
// the problem, and nothing is allocated for an image larger than the limits. Safe to call from any thread
// (the asset workers decode pictures); nothing here touches shared state.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"
#include "platform/media/DecodeBudget.h"
#include "platform/media/Texture.h"

namespace pw {

// What a decoded picture of width x height costs as a texture: RGBA8 pixels and every mip level below them.
std::uint64_t DecodedPictureBytes(int width, int height);

struct PngLimits {
  int maxWidth = Texture::kMaxSize;
  int maxHeight = Texture::kMaxSize;
  // When set, DecodePng takes the texture's share (DecodedPictureBytes) from it, judged from the header
  // before any pixel is decoded, and refuses a picture that does not fit.
  std::shared_ptr<DecodeBudget> budget;
};

// A decoded picture: width × height RGBA8 pixels, rows bottom-up (row 0 is the picture's bottom row).
struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Decodes a PNG of any colour type (gray, gray+alpha, palette, RGB, RGBA; 1 to 16 bits; interlaced or not)
// into RGBA8, rows bottom-up. Transparency chunks become alpha; 16-bit channels are scaled to 8 bits; no
// gamma conversion is applied, and the other ancillary chunks (texts, colour profiles) are passed over
// unread. The work is bounded by the file and the image: every byte of the file is read once, and the image
// data are inflated only as far as the rows the header promises; compressed data that go on past them are
// an error. `name` is used only in error texts.
Result<PngImage> DecodePngImage(std::span<const std::uint8_t> bytes, std::string_view name,
                                const PngLimits& limits = {});
// The same, as a readable texture with mip levels (already applied), named `name`.
Result<std::shared_ptr<Texture>> DecodePng(std::span<const std::uint8_t> bytes, std::string_view name,
                                           const PngLimits& limits = {});

enum class RowOrder {
  BottomUp,  // the first row in memory is the picture's bottom row (textures, GL read-back)
  TopDown,   // the first row in memory is the picture's top row
};

// zlib level 1: writing is what dominates a headless frame, and level 1 costs a fraction of the default.
inline constexpr int kFastPngCompression = 1;

// Encodes width × height RGBA8 pixels as an 8-bit RGBA PNG. The PNG's first row is the picture's top row, so
// bottom-up input is flipped on the way. compressionLevel is zlib's 0..9.
Result<std::vector<std::uint8_t>> EncodePng(std::span<const std::uint8_t> rgba, int width, int height,
                                            RowOrder order, int compressionLevel = kFastPngCompression);
// Encodes level 0 of a texture (its raw bytes; readability does not matter).
Result<std::vector<std::uint8_t>> EncodePng(const Texture& texture,
                                            int compressionLevel = kFastPngCompression);

}  // namespace pw
