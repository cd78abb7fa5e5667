/*
 * Turns a text into a square grid of dark and light modules and draws that grid as a PNG or an
 * SVG. Encode copies the modules out of libqrencode's symbol, so Png and Svg work from the
 * object's own data alone. Both shift each module by kQuietModules to leave the white border.
 */
#include "platform/media/QrCode.h"

#include <qrencode.h>

#include <cerrno>
#include <memory>

#include "platform/media/Png.h"

namespace pw {

Result<QrCode> QrCode::Encode(std::string_view text) {
  if (text.empty()) return Result<QrCode>::Fail("a QR code needs a text to hold");
  if (text.find('\0') != std::string_view::npos)
    return Result<QrCode>::Fail("a QR code's text may not hold a NUL byte");
  // libqrencode takes a C string, which needs the terminating NUL that a string_view may lack. A
  // NUL inside the text would end it early, hence the check above.
  const std::string owned(text);
  // Cleared first so that the ERANGE test below cannot see a value left by an earlier call.
  errno = 0;
  // Version 0 lets the library pick the smallest symbol that fits. The unique_ptr frees the symbol
  // on each return path.
  std::unique_ptr<QRcode, void (*)(QRcode*)> symbol(QRcode_encodeString8bit(owned.c_str(), 0, QR_ECLEVEL_M),
                                                    &QRcode_free);
  if (!symbol) {
    if (errno == ERANGE)
      return Result<QrCode>::Fail("the text (" + std::to_string(text.size()) +
                                  " bytes) is too long for a QR code (at most 2331 bytes at level M)");
    return Result<QrCode>::Fail("libqrencode could not encode the text (errno " + std::to_string(errno) +
                                ")");
  }
  QrCode code;
  code._size = symbol->width;
  const auto count = static_cast<std::size_t>(symbol->width) * static_cast<std::size_t>(symbol->width);
  code._modules.resize(count);
  // In libqrencode's module bytes the lowest bit means dark; the other bits describe the module's
  // role and are dropped.
  for (std::size_t i = 0; i < count; ++i) code._modules[i] = symbol->data[i] & 1u;
  return code;
}

Result<std::vector<std::uint8_t>> QrCode::Png(int modulePixels) const {
  using R = Result<std::vector<std::uint8_t>>;
  if (modulePixels < 1 || modulePixels > 64) return R::Fail("a QR module is 1 to 64 pixels wide");
  // A 21-module symbol at 4 pixels gives (21 + 8) * 4 = 116 pixels a side.
  const int side = (_size + 2 * kQuietModules) * modulePixels;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4u, 255);
  for (int y = 0; y < _size; ++y) {
    for (int x = 0; x < _size; ++x) {
      if (!Dark(x, y)) continue;
      for (int py = 0; py < modulePixels; ++py) {
        const int row = (y + kQuietModules) * modulePixels + py;
        for (int px = 0; px < modulePixels; ++px) {
          const int column = (x + kQuietModules) * modulePixels + px;
          const auto at = (static_cast<std::size_t>(row) * static_cast<std::size_t>(side) +
                           static_cast<std::size_t>(column)) *
                          4u;
          // The buffer starts as opaque white, so clearing red, green and blue makes black and
          // leaves alpha at 255.
          rgba[at] = rgba[at + 1] = rgba[at + 2] = 0;
        }
      }
    }
  }
  return EncodePng(rgba, side, side, RowOrder::TopDown, 9);
}

std::string QrCode::Svg() const {
  const std::string side = std::to_string(_size + 2 * kQuietModules);
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + side + " " + side +
                    "\" shape-rendering=\"crispEdges\">\n<rect width=\"" + side + "\" height=\"" + side +
                    "\" fill=\"#fff\"/>\n<path fill=\"#000\" d=\"";
  // Each run of dark modules in a row is one rectangle.
  for (int y = 0; y < _size; ++y) {
    for (int x = 0; x < _size;) {
      if (!Dark(x, y)) {
        ++x;
        continue;
      }
      int end = x;
      while (end < _size && Dark(end, y)) ++end;
      // Seven dark modules from (0, 0) become "M4 4h7v1h-7z".
      out += "M" + std::to_string(x + kQuietModules) + " " + std::to_string(y + kQuietModules) + "h" +
             std::to_string(end - x) + "v1h-" + std::to_string(end - x) + "z";
      x = end;
    }
  }
  out += "\"/>\n</svg>\n";
  return out;
}

}  // namespace pw
