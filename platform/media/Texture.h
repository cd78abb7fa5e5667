#pragma once
// A texture: width × height pixels of 32-bit RGBA (8 bits a channel), with a chain of mip levels by default.
// Row 0 is the bottom row and x grows to the right, so (0, 0) is the bottom-left pixel; the raw bytes are laid
// out the same way, which is the order a GL upload expects. Textures are shared (std::shared_ptr): a material,
// a sprite and a renderer may all hold the same one.
//
// Pixel writes land in level 0 only; Apply() regenerates the smaller levels and bumps Version(), which a
// renderer compares with the version it uploaded last. The smaller levels are made when something first reads
// one (a renderer uploads level 0 and lets GL make its own), so a picture that is only drawn (a portrait cut
// from its atlas, a decoded file) never pays for them in time or memory; what a read sees is what Apply made.
// Main thread only (reads of a smaller level may fill it in).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Result.h"
#include "platform/media/Color.h"

namespace pw {

class Texture {
 public:
  // Largest width or height a texture may have; a larger (or negative) size makes an empty 0 × 0 texture.
  static constexpr int kMaxSize = 8192;
  static constexpr int kBytesPerPixel = 4;

  // A texture of the default format (RGBA8, with mip levels unless mipChain is false), all pixels clear.
  Texture(int width, int height, bool mipChain = true);
  static std::shared_ptr<Texture> Create(int width, int height, bool mipChain = true);
  // A texture taking over raw RGBA8 bytes as level 0 (rows bottom-up), mips generated and applied; null when
  // the size is out of range or the bytes do not match it.
  static std::shared_ptr<Texture> FromRgba(int width, int height, std::vector<std::uint8_t> rgba,
                                           bool mipChain = true);

  const std::string& Name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }

  int Width() const { return _width; }
  int Height() const { return _height; }
  bool Empty() const { return _width == 0 || _height == 0; }

  int MipCount() const { return static_cast<int>(_levels.size()); }
  bool HasMips() const { return _levels.size() > 1; }
  int MipWidth(int mip) const;   // 0 for a level that does not exist
  int MipHeight(int mip) const;  // 0 for a level that does not exist

  // Whether the pixels may be read back (GetPixels). Textures start readable; Apply(true) ends that.
  bool Readable() const { return _readable; }

  // A block of pixels of one level, rows bottom-up, (x, y) its bottom-left corner. The block must lie inside
  // the level and the texture must be readable; otherwise the error says what was wrong and nothing is read.
  Result<std::vector<Color>> ReadPixels(int x, int y, int blockWidth, int blockHeight, int mip = 0) const;
  // ReadPixels, with an empty array for a request that cannot be served.
  std::vector<Color> GetPixels(int x, int y, int blockWidth, int blockHeight, int mip = 0) const;
  // All of one level.
  std::vector<Color> GetPixels(int mip = 0) const;
  // One pixel of level 0; a clear colour outside the texture.
  Color GetPixel(int x, int y) const;

  // Writes the whole of level 0; the array must hold exactly Width() × Height() colours, rows bottom-up.
  Result<void> SetPixels(const std::vector<Color>& pixels);
  // Writes one pixel of level 0; ignored outside the texture.
  void SetPixel(int x, int y, const Color& color);
  // Replaces level 0 with raw RGBA8 bytes (Width() × Height() × 4, rows bottom-up).
  Result<void> SetRawData(std::span<const std::uint8_t> rgba);
  // Replaces level 0 with the block of this texture's size at (x, y) (its bottom-left corner) of `source`'s
  // level `mip`, copied row by row as bytes: the same pixels as ReadPixels then SetPixels. The block must lie
  // inside the level and the source must be readable; otherwise the error is ReadPixels' and nothing changes.
  Result<void> CopyPixelsFrom(const Texture& source, int x, int y, int mip = 0);

  // Makes the writes take effect: regenerates the mip levels from level 0 (when updateMips) and bumps
  // Version(). makeNoLongerReadable gives up pixel reads from then on, as textures kept only for drawing do.
  void Apply(bool updateMips = true, bool makeNoLongerReadable = false);
  std::uint64_t Version() const { return _version; }

  // Raw RGBA8 bytes of one level for upload, rows bottom-up; empty for a level that does not exist.
  std::span<const std::uint8_t> RawData(int mip = 0) const;
  // The bytes of pixels the texture holds now: level 0, and the smaller levels once one has been read.
  std::size_t HeldBytes() const;
  // Level 0 for writing in place; call Apply() afterwards.
  std::span<std::uint8_t> MutableRawData();

 private:
  struct Level {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
  };
  // What the smaller levels hold against level 0.
  enum class MipState : std::uint8_t {
    Clear,  // all clear, as made, and not yet allocated
    Pending,  // the box averages of level 0 as it stood at the last Apply, not yet made (level 0 unchanged since)
    Made,  // made and allocated
  };
  // The level a block read may use, or the error that says why not.
  Result<const Level*> Block(int x, int y, int blockWidth, int blockHeight, int mip) const;
  // Makes the smaller levels what Apply left them (before a read of one, or a write to level 0).
  void MakeMips() const;
  void BeforeWrite() const {
    if (_mips == MipState::Pending) MakeMips();
  }
  void RegenerateMips() const;

  std::string _name;
  int _width = 0;
  int _height = 0;
  bool _readable = true;
  std::uint64_t _version = 1;
  mutable MipState _mips = MipState::Clear;
  mutable std::vector<Level> _levels;  // the smaller levels' bytes are empty until made
};

}  // namespace pw
