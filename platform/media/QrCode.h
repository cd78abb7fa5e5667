#pragma once
// QR codes (libqrencode), as a printed start link needs them: the symbol's modules, and the symbol drawn as a
// PNG or an SVG with the quiet zone of four modules that readers expect around it. Not in the browser build.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"

namespace pw {

class QrCode {
 public:
  // The text in byte mode (case and every byte kept), error correction level M (a seventh of the symbol may
  // be lost: a creased or smudged print). Fails naming the reason: an empty text, a NUL byte, or a text too
  // long for the largest symbol.
  static Result<QrCode> Encode(std::string_view text);

  int Size() const { return _size; }  // modules per side, without the quiet zone
  bool Dark(int x, int y) const {
    return _modules[static_cast<std::size_t>(y) * static_cast<std::size_t>(_size) +
                    static_cast<std::size_t>(x)] != 0;
  }

  // Black on white, modulePixels pixels per module, the quiet zone included.
  Result<std::vector<std::uint8_t>> Png(int modulePixels) const;
  // A square of Size() + 8 units (the quiet zone included), one path of the dark modules, crisp at any size.
  std::string Svg() const;

  static constexpr int kQuietModules = 4;

 private:
  int _size = 0;
  std::vector<std::uint8_t> _modules;  // row by row from the top, 1 dark
};

}  // namespace pw
