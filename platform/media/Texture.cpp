/*
 * Holds a picture as a list of RGBA levels, level 0 in full size and, with a mip chain, each
 * further one half the size down to 1 x 1. The writing methods change level 0 only, after checking
 * their input and calling BeforeWrite. Apply marks the smaller levels as pending and raises the
 * version. Their bytes are made when Block or RawData is first asked for a mip above 0, both by
 * way of MakeMips, so a texture whose mips are never read does not pay for them.
 */
#include "platform/media/Texture.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace pw {

namespace {

// Also serves as a row offset: PixelCount(width, y) is the number of pixels before row y. Casting
// before multiplying keeps a large product out of int.
std::size_t PixelCount(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

}  // namespace

Texture::Texture(int width, int height, bool mipChain) {
  // A size out of range does not fail but gives a 0 x 0 texture with a single empty level, so
  // _levels[0] can be used in either case.
  if (width <= 0 || height <= 0 || width > kMaxSize || height > kMaxSize) {
    width = 0;
    height = 0;
  }
  _width = width;
  _height = height;
  _levels.push_back(
      Level{width, height, std::vector<std::uint8_t>(PixelCount(width, height) * kBytesPerPixel, 0)});
  int w = width;
  int h = height;
  // Each side halves, rounding down, and stops at 1: 5 x 2 is followed by 2 x 1 and 1 x 1. These
  // levels get their sizes now and no bytes.
  while (mipChain && (w > 1 || h > 1)) {
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
    _levels.push_back(Level{w, h, {}});
  }
}

std::shared_ptr<Texture> Texture::Create(int width, int height, bool mipChain) {
  return std::make_shared<Texture>(width, height, mipChain);
}

std::shared_ptr<Texture> Texture::FromRgba(int width, int height, std::vector<std::uint8_t> rgba,
                                           bool mipChain) {
  // Unlike the constructor, this refuses a bad size with null. The byte count must match exactly:
  // 2 x 3 pixels need 24 bytes.
  if (width <= 0 || height <= 0 || width > kMaxSize || height > kMaxSize) return nullptr;
  if (rgba.size() != PixelCount(width, height) * kBytesPerPixel) return nullptr;
  // Built at 1 × 1 and then given its real levels, so that level 0 is never allocated twice.
  auto texture = std::make_shared<Texture>(1, 1, false);
  texture->_width = width;
  texture->_height = height;
  texture->_levels.clear();
  texture->_levels.push_back(Level{width, height, std::move(rgba)});
  int w = width;
  int h = height;
  while (mipChain && (w > 1 || h > 1)) {
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
    texture->_levels.push_back(Level{w, h, {}});
  }
  texture->Apply();
  return texture;
}

int Texture::MipWidth(int mip) const {
  return mip >= 0 && mip < MipCount() ? _levels[static_cast<std::size_t>(mip)].width : 0;
}

int Texture::MipHeight(int mip) const {
  return mip >= 0 && mip < MipCount() ? _levels[static_cast<std::size_t>(mip)].height : 0;
}

// Checks a block and returns the level that holds it, making the mips first if needed. The pointer
// leads into this texture's _levels and is good only as long as they stay in place. An empty block
// passes even at the far edge, since x + 0 may equal the width.
Result<const Texture::Level*> Texture::Block(int x, int y, int blockWidth, int blockHeight, int mip) const {
  // A lambda, so the text is put together only when a check fails.
  auto describe = [&] {
    return "texture '" + _name + "' (" + std::to_string(_width) + "x" + std::to_string(_height) +
           "): block (" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(blockWidth) +
           ", " + std::to_string(blockHeight) + ") of mip " + std::to_string(mip);
  };
  if (!_readable) return Error{describe() + ": the texture is not readable"};
  if (mip < 0 || mip >= MipCount()) return Error{describe() + ": no such mip level"};
  // Comes after the checks on readability and mip, so a call refused by those makes no mips.
  if (mip > 0) MakeMips();
  const Level& level = _levels[static_cast<std::size_t>(mip)];
  // Compared in 64 bits so that x + width cannot overflow.
  if (x < 0 || y < 0 || blockWidth < 0 || blockHeight < 0 ||
      static_cast<long long>(x) + blockWidth > level.width ||
      static_cast<long long>(y) + blockHeight > level.height) {
    return Error{describe() + ": outside the " + std::to_string(level.width) + "x" +
                 std::to_string(level.height) + " level"};
  }
  return &level;
}

Result<std::vector<Color>> Texture::ReadPixels(int x, int y, int blockWidth, int blockHeight, int mip) const {
  auto block = Block(x, y, blockWidth, blockHeight, mip);
  if (!block) return Error{block.error()};
  const Level& level = **block;
  std::vector<Color> out;
  out.reserve(PixelCount(blockWidth, blockHeight));
  for (int row = 0; row < blockHeight; ++row) {
    const std::uint8_t* p = level.bytes.data() +
                            (PixelCount(level.width, y + row) + static_cast<std::size_t>(x)) * kBytesPerPixel;
    for (int col = 0; col < blockWidth; ++col, p += kBytesPerPixel) {
      out.push_back(Color::FromBytes(p[0], p[1], p[2], p[3]));
    }
  }
  return out;
}

std::vector<Color> Texture::GetPixels(int x, int y, int blockWidth, int blockHeight, int mip) const {
  auto result = ReadPixels(x, y, blockWidth, blockHeight, mip);
  if (!result) return {};
  return std::move(result).value();
}

std::vector<Color> Texture::GetPixels(int mip) const {
  // For a mip that does not exist both sizes are 0, and Block then refuses the mip, so the result
  // is empty.
  return GetPixels(0, 0, MipWidth(mip), MipHeight(mip), mip);
}

Color Texture::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return Color::Clear();
  const std::uint8_t* p = _levels[0].bytes.data() + (PixelCount(_width, y) + static_cast<std::size_t>(x)) * 4;
  return Color::FromBytes(p[0], p[1], p[2], p[3]);
}

Result<void> Texture::SetPixels(const std::vector<Color>& pixels) {
  if (pixels.size() != PixelCount(_width, _height)) {
    return Error{"texture '" + _name + "' (" + std::to_string(_width) + "x" + std::to_string(_height) +
                 "): " + std::to_string(pixels.size()) + " pixels given, " +
                 std::to_string(PixelCount(_width, _height)) + " needed"};
  }
  // Follows the size check, so a refused call leaves the texture untouched.
  BeforeWrite();
  std::uint8_t* p = _levels[0].bytes.data();
  for (const Color& c : pixels) {
    p[0] = Color::ToByte(c.r);
    p[1] = Color::ToByte(c.g);
    p[2] = Color::ToByte(c.b);
    p[3] = Color::ToByte(c.a);
    p += kBytesPerPixel;
  }
  return {};
}

void Texture::SetPixel(int x, int y, const Color& color) {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return;
  BeforeWrite();
  std::uint8_t* p = _levels[0].bytes.data() + (PixelCount(_width, y) + static_cast<std::size_t>(x)) * 4;
  auto bytes = color.ToBytes();
  std::copy(bytes.begin(), bytes.end(), p);
}

Result<void> Texture::CopyPixelsFrom(const Texture& source, int x, int y, int mip) {
  // This texture's own size sets the size of the block, so a successful copy fills level 0
  // completely. (x, y) is the block's corner in the source's chosen mip.
  auto block = source.Block(x, y, _width, _height, mip);
  if (!block) return Error{block.error()};
  const Level& from = **block;
  BeforeWrite();
  const std::size_t rowBytes = static_cast<std::size_t>(_width) * kBytesPerPixel;
  std::uint8_t* out = _levels[0].bytes.data();
  for (int row = 0; row < _height; ++row, out += rowBytes) {
    // Rows are copied one at a time because the source level may be wider than this texture, so
    // its rows lie further apart.
    const std::uint8_t* in =
        from.bytes.data() + (PixelCount(from.width, y + row) + static_cast<std::size_t>(x)) * kBytesPerPixel;
    std::memcpy(out, in, rowBytes);
  }
  return {};
}

Result<void> Texture::SetRawData(std::span<const std::uint8_t> rgba) {
  if (rgba.size() != _levels[0].bytes.size()) {
    return Error{"texture '" + _name + "' (" + std::to_string(_width) + "x" + std::to_string(_height) +
                 "): " + std::to_string(rgba.size()) + " bytes given, " +
                 std::to_string(_levels[0].bytes.size()) + " needed"};
  }
  BeforeWrite();
  std::copy(rgba.begin(), rgba.end(), _levels[0].bytes.begin());
  return {};
}

void Texture::Apply(bool updateMips, bool makeNoLongerReadable) {
  // Only marks the work; several calls before the next mip read cost one regeneration.
  if (updateMips && _levels.size() > 1) _mips = MipState::Pending;
  if (makeNoLongerReadable) _readable = false;
  // Raised on each call, whatever the arguments, so a holder of a copy can compare versions to
  // notice a change.
  ++_version;
}

std::span<const std::uint8_t> Texture::RawData(int mip) const {
  if (mip < 0 || mip >= MipCount()) return {};
  if (mip > 0) MakeMips();
  return _levels[static_cast<std::size_t>(mip)].bytes;
}

std::span<std::uint8_t> Texture::MutableRawData() {
  // Runs as the span is handed out, since writes made through the span later call nothing in this
  // class.
  BeforeWrite();
  return _levels[0].bytes;
}

std::size_t Texture::HeldBytes() const {
  std::size_t bytes = 0;
  // Levels whose mips have not been made yet count as 0 bytes.
  for (const Level& level : _levels) bytes += level.bytes.size();
  return bytes;
}

void Texture::MakeMips() const {
  if (_mips == MipState::Made) return;
  // resize zeroes only the bytes it adds. Levels made for the first time without a pending Apply
  // are therefore black and transparent, and those that already have bytes keep them.
  for (std::size_t i = 1; i < _levels.size(); ++i)
    _levels[i].bytes.resize(PixelCount(_levels[i].width, _levels[i].height) * kBytesPerPixel, 0);
  if (_mips == MipState::Pending) RegenerateMips();
  _mips = MipState::Made;
}

// Each level is the 2 × 2 box average of the one above, rounded; along an odd edge the last source row or
// column is used twice, so every source pixel contributes.
void Texture::RegenerateMips() const {
  // Goes from large to small, because each level is computed from the one just finished.
  for (std::size_t i = 1; i < _levels.size(); ++i) {
    const Level& src = _levels[i - 1];
    Level& dst = _levels[i];
    for (int y = 0; y < dst.height; ++y) {
      const int y0 = std::min(2 * y, src.height - 1);
      const int y1 = std::min(2 * y + 1, src.height - 1);
      for (int x = 0; x < dst.width; ++x) {
        const int x0 = std::min(2 * x, src.width - 1);
        // The limit takes effect when the source is 1 pixel wide: x0 and x1 are then both 0 and
        // the column counts twice, as when 1 x 4 shrinks to 1 x 2.
        const int x1 = std::min(2 * x + 1, src.width - 1);
        const std::uint8_t* a = &src.bytes[(PixelCount(src.width, y0) + static_cast<std::size_t>(x0)) * 4];
        const std::uint8_t* b = &src.bytes[(PixelCount(src.width, y0) + static_cast<std::size_t>(x1)) * 4];
        const std::uint8_t* c = &src.bytes[(PixelCount(src.width, y1) + static_cast<std::size_t>(x0)) * 4];
        const std::uint8_t* d = &src.bytes[(PixelCount(src.width, y1) + static_cast<std::size_t>(x1)) * 4];
        std::uint8_t* out = &dst.bytes[(PixelCount(dst.width, y) + static_cast<std::size_t>(x)) * 4];
        for (int ch = 0; ch < 4; ++ch) {
          // Adding 2 before dividing by 4 rounds to the nearest, halves upward: 0, 0, 1, 1 gives
          // (2 + 2) / 4 = 1. The sum is an int, so four times 255 does not overflow.
          out[ch] = static_cast<std::uint8_t>((a[ch] + b[ch] + c[ch] + d[ch] + 2) / 4);
        }
      }
    }
  }
}

}  // namespace pw
