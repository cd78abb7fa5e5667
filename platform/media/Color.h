#pragma once
// A colour of four floats (red, green, blue, alpha), normally 0..1. Pixels are read and written as colours;
// textures store them as 8-bit channels, and the conversion here is the one every texture uses, so a byte
// read as a colour and written back is the same byte.
#include <array>
#include <cstdint>
#include <ostream>

namespace pw {

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  constexpr Color() = default;
  constexpr Color(float red, float green, float blue, float alpha = 1.0f)
      : r(red), g(green), b(blue), a(alpha) {}

  // Exact comparison, channel by channel.
  friend constexpr bool operator==(const Color&, const Color&) = default;

  // 8-bit channel to float: v / 255.
  static constexpr float FromByte(std::uint8_t v) { return static_cast<float>(v) / 255.0f; }
  // Float channel to 8 bits: clamped to 0..1, then rounded to the nearest step (NaN gives 0).
  static constexpr std::uint8_t ToByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    // v is inside (0, 1), so truncation after adding a half rounds.
    // NOLINTNEXTLINE(bugprone-incorrect-roundings)
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
  }

  static constexpr Color FromBytes(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                   std::uint8_t alpha = 255) {
    return Color(FromByte(red), FromByte(green), FromByte(blue), FromByte(alpha));
  }
  std::array<std::uint8_t, 4> ToBytes() const { return {ToByte(r), ToByte(g), ToByte(b), ToByte(a)}; }

  static constexpr Color White() { return Color(1.0f, 1.0f, 1.0f, 1.0f); }
  static constexpr Color Black() { return Color(0.0f, 0.0f, 0.0f, 1.0f); }
  static constexpr Color Clear() { return Color(0.0f, 0.0f, 0.0f, 0.0f); }
};

inline std::ostream& operator<<(std::ostream& out, const Color& c) {
  return out << "Color(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

}  // namespace pw
