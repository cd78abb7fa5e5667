// A picture, as the content and resource decoders read it: a decoded picture has exactly its declared pixels.
#include <span>

#include "fuzz/FuzzTarget.h"
#include "platform/media/Png.h"

PW_FUZZ_TARGET(png) {
  auto image = pw::DecodePngImage(std::span<const std::uint8_t>(data, size), "picture.png");
  if (!image) {
    pw::fuzz::Refused(image.error());
    PW_FUZZ_CHECK(image.error().find("picture.png") != std::string::npos,
                  "the error does not name the picture");
    return 0;
  }
  PW_FUZZ_CHECK(image->width > 0 && image->height > 0, "an empty picture was accepted");
  PW_FUZZ_CHECK(image->rgba.size() ==
                    static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4u,
                "the pixels do not match the declared size");
  return 0;
}
