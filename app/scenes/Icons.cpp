#include "app/scenes/Icons.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <vector>

namespace pw::app {

namespace {

// A picture drawn into a square: `inside(u, v)` (both 0..1, v up) says which pixels take the colour.
template <typename Inside>
std::shared_ptr<Sprite> IconSprite(const char* name, Color color, Color background, Inside inside,
                                   int size = 64) {
  auto texture = Texture::Create(size, size);
  std::vector<Color> pixels(static_cast<std::size_t>(size * size), background);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
      const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
      if (inside(u, v))
        pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)] =
            color;
    }
  (void)texture->SetPixels(pixels);
  texture->Apply();
  return std::make_shared<Sprite>(Sprite::Whole(texture, name));
}

}  // namespace

std::shared_ptr<Sprite> SolidSprite(const char* name, Color color, int size) {
  auto texture = Texture::Create(size, size);
  std::vector<Color> pixels(static_cast<std::size_t>(size * size), color);
  (void)texture->SetPixels(pixels);
  texture->Apply();
  return std::make_shared<Sprite>(Sprite::Whole(texture, name));
}

// The play button's two faces: a triangle pointing right (press to play) and two bars (press to pause).
std::shared_ptr<Sprite> PlayIcon() {
  return IconSprite("Play", {1, 1, 1, 1}, {0.2f, 0.65f, 0.3f, 1}, [](float u, float v) {
    return u > 0.32f && u < 0.76f && std::abs(v - 0.5f) < 0.26f * (0.76f - u) / 0.44f;
  });
}

std::shared_ptr<Sprite> PauseIcon() {
  return IconSprite("Pause", {1, 1, 1, 1}, {0.25f, 0.3f, 0.45f, 1}, [](float u, float v) {
    const bool bar = (u > 0.3f && u < 0.44f) || (u > 0.56f && u < 0.7f);
    return bar && v > 0.25f && v < 0.75f;
  });
}

namespace {

// Straight-alpha RGBA laid over a pixel.
struct Paint {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
  void Over(float cr, float cg, float cb, float ca) {
    ca = std::clamp(ca, 0.0f, 1.0f);
    const float out = ca + a * (1.0f - ca);
    if (out <= 0.0f) return;
    r = (cr * ca + r * a * (1.0f - ca)) / out;
    g = (cg * ca + g * a * (1.0f - ca)) / out;
    b = (cb * ca + b * a * (1.0f - ca)) / out;
    a = out;
  }
};

float Clamp01(float x) {
  return std::clamp(x, 0.0f, 1.0f);
}
float SmoothStep(float e0, float e1, float x) {
  const float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}
// Coverage of a shape from its signed distance in pixels (negative inside): one pixel of soft edge.
float Cover(float distance) {
  return Clamp01(0.5f - distance);
}
// Signed distance to a rounded rectangle centred at the origin, half size hx, hy, corner radius r.
float RoundedBox(float x, float y, float hx, float hy, float r) {
  const float qx = std::abs(x) - hx + r, qy = std::abs(y) - hy + r;
  return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float t = Clamp01(((px - ax) * dx + (py - ay) * dy) / std::max(dx * dx + dy * dy, 1e-6f));
  return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// One frame of the hint at phase t (0..1 of the loop), in pixels with y down.
std::shared_ptr<Texture> HintFrame(float t) {
  constexpr int kW = 288, kH = 162;
  constexpr float kPi = 3.14159265f;
  constexpr float kHorizon = 70.0f;  // the floor's far edge
  constexpr float kVanishX = kW * 0.5f, kVanishY = 18.0f;
  // The phone sweeps from side to side, comes to rest in the middle, and the ring appears under it.
  const float sweep = t < 0.55f ? std::sin(2.0f * kPi * t / 0.55f) : 0.0f;
  const float phoneX = kW * 0.5f + 78.0f * sweep;
  const float phoneY = 44.0f;
  const float tilt = -0.22f * sweep;
  const float ring = SmoothStep(0.5f, 0.66f, t);
  const float ringScale = 0.6f + 0.4f * SmoothStep(0.5f, 0.75f, t);
  const float pulse = t > 0.72f && t < 0.95f ? (t - 0.72f) / 0.23f : -1.0f;
  const float ringX = phoneX, ringY = 118.0f;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kW * kH * 4));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      Paint paint;
      // The card: dark, rounded, so the hint reads over any floor.
      const float card =
          RoundedBox(px - kW * 0.5f, py - kH * 0.5f, kW * 0.5f - 1.0f, kH * 0.5f - 1.0f, 14.0f);
      paint.Over(0.08f, 0.1f, 0.12f, 0.82f * Cover(card));
      // The floor in perspective, its tile lines running to the vanishing point and across.
      const float inside = Cover(card + 6.0f);
      if (py > kHorizon) {
        const float depth = (py - kVanishY) / (kHorizon - kVanishY);  // 1 at the horizon, growing nearer
        float floorShade = 0.42f + 0.12f * Clamp01((py - kHorizon) / (kH - kHorizon));
        float line = 1e9f;
        for (int k = -9; k <= 9; ++k) {  // lines toward the vanishing point
          const float bottomX = kVanishX + static_cast<float>(k) * 46.0f;
          line = std::min(
              line, SegmentDistance(px, py,
                                    kVanishX + (bottomX - kVanishX) * (kHorizon - kVanishY) / (kH - kVanishY),
                                    kHorizon, bottomX, static_cast<float>(kH)));
        }
        for (float row = 1.0f; row < 6.0f; row += 1.0f) {  // across, closer together toward the horizon
          const float rowY = kVanishY + (kHorizon - kVanishY) * (1.0f + row * row * 0.18f);
          line = std::min(line, std::abs(py - rowY));
        }
        const float lineCover = Cover(line - 0.35f) * Clamp01(depth - 1.0f + 0.6f);
        floorShade *= 1.0f - 0.25f * lineCover;
        paint.Over(floorShade * 1.05f, floorShade, floorShade * 0.92f, inside);
      }
      // The camera's view of the floor: a faint beam from the phone to where it aims.
      {
        const float top = phoneY + 24.0f;
        if (py > top && py < ringY) {
          const float k = (py - top) / (ringY - top);
          const float half = 6.0f + 36.0f * k;
          const float across = std::abs(px - (phoneX + (ringX - phoneX) * k)) - half;
          paint.Over(0.85f, 0.92f, 1.0f, 0.14f * Cover(across) * inside);
        }
      }
      // The ring on the floor, squashed by the view, growing in.
      if (ring > 0.0f) {
        const float rx = 40.0f * ringScale, ry = 13.0f * ringScale;
        const float ex = (px - ringX) / rx, ey = (py - ringY) / ry;
        const float e = std::sqrt(ex * ex + ey * ey);
        const float d = std::abs(e - 0.85f) * ry - 2.2f;  // in pixels, about
        paint.Over(1.0f, 1.0f, 1.0f, ring * Cover(d) * inside);
      }
      // The phone, tilted as it sweeps: a dark body with a light rim and a lit screen.
      {
        const float c = std::cos(tilt), s = std::sin(tilt);
        const float lx = c * (px - phoneX) + s * (py - phoneY);
        const float ly = -s * (px - phoneX) + c * (py - phoneY);
        const float body = RoundedBox(lx, ly, 17.0f, 29.0f, 5.0f);
        paint.Over(0.86f, 0.88f, 0.9f, Cover(body));
        paint.Over(0.14f, 0.15f, 0.17f, Cover(body + 1.5f));
        const float screen = RoundedBox(lx, ly + 1.0f, 14.0f, 24.0f, 2.5f);
        paint.Over(0.36f, 0.62f, 0.86f, Cover(screen));
        // On the screen, the ring it sees once it has found the floor.
        if (ring > 0.0f) {
          const float sx = lx / 9.0f, sy = (ly - 6.0f) / 3.5f;
          const float e = std::sqrt(sx * sx + sy * sy);
          paint.Over(1.0f, 1.0f, 1.0f, ring * Cover(std::abs(e - 0.8f) * 3.5f - 0.8f));
        }
        // A tap on the screen: a ripple that widens and fades.
        if (pulse >= 0.0f) {
          const float radius = 3.0f + 10.0f * pulse;
          const float d = std::abs(std::hypot(lx, ly - 6.0f) - radius) - 1.2f;
          paint.Over(1.0f, 1.0f, 1.0f, (1.0f - pulse) * Cover(d));
        }
      }
      // Rows top-down in the drawing, bottom-up in the texture.
      std::uint8_t* out =
          &rgba[(static_cast<std::size_t>(kH - 1 - y) * kW + static_cast<std::size_t>(x)) * 4];
      out[0] = static_cast<std::uint8_t>(std::lround(Clamp01(paint.r) * 255.0f));
      out[1] = static_cast<std::uint8_t>(std::lround(Clamp01(paint.g) * 255.0f));
      out[2] = static_cast<std::uint8_t>(std::lround(Clamp01(paint.b) * 255.0f));
      out[3] = static_cast<std::uint8_t>(std::lround(Clamp01(paint.a) * 255.0f));
    }
  auto texture = Texture::FromRgba(kW, kH, std::move(rgba), false);
  if (texture) texture->SetName("OnboardingHint");
  return texture;
}

}  // namespace

// The onboarding video's frames: a phone sweeping over a floor, the ring appearing under it, a tap.
const std::vector<std::shared_ptr<Texture>>& OnboardingHintFrames() {
  static const std::vector<std::shared_ptr<Texture>> frames = [] {
    std::vector<std::shared_ptr<Texture>> made;
    made.reserve(kOnboardingHintFrames);
    for (int i = 0; i < kOnboardingHintFrames; ++i)
      made.push_back(HintFrame(static_cast<float>(i) / static_cast<float>(kOnboardingHintFrames)));
    return made;
  }();
  return frames;
}

}  // namespace pw::app
