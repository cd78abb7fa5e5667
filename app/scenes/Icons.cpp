#include "app/scenes/Icons.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace pw::app {

namespace {

// A picture drawn into a square: `inside(u, v)` (both 0..1, v up) says which pixels take the colour.
template <typename Inside>
std::shared_ptr<Sprite> IconSprite(const char* name, Color color, Color background, Inside inside, int size = 64) {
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

// The onboarding video's still: a phone held over the floor, aiming at the ring.
std::shared_ptr<Texture> OnboardingStill() {
  constexpr int kW = 240, kH = 135;
  auto texture = Texture::Create(kW, kH);
  std::vector<Color> pixels(static_cast<std::size_t>(kW * kH));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      Color c = ((x / 20 + y / 20) % 2 == 0) ? Color{0.55f, 0.55f, 0.55f, 1} : Color{0.45f, 0.45f, 0.45f, 1};
      // The ring on the floor, squashed by the view.
      const float rx = (fx - 150.0f) / 46.0f, ry = (fy - 42.0f) / 18.0f;
      const float ring = std::sqrt(rx * rx + ry * ry);
      if (ring > 0.72f && ring < 1.0f) c = {1, 1, 1, 1};
      // The phone, upright at the left, its screen showing the floor.
      if (fx > 40 && fx < 96 && fy > 20 && fy < 125) c = {0.12f, 0.12f, 0.14f, 1};
      if (fx > 45 && fx < 91 && fy > 30 && fy < 115) c = {0.75f, 0.85f, 0.95f, 1};
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(kW) + static_cast<std::size_t>(x)] = c;
    }
  (void)texture->SetPixels(pixels);
  texture->Apply();
  texture->SetName("OnboardingStill");
  return texture;
}

}  // namespace pw::app
