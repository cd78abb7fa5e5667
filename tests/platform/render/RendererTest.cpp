#include "platform/render/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/GlApi.h"
#include "platform/render/PngWriter.h"
#include "tests/support/ProcessMaps.h"

namespace pw {
namespace {

constexpr int kSize = 64;

struct Pixel {
  int r, g, b, a;
};

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
  return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

Pixel At(const std::vector<std::uint8_t>& pixels, int x, int y, int width = kSize) {
  const std::size_t i =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

void ExpectNear(Pixel actual, Pixel expected, int tolerance, const std::string& what = "") {
  EXPECT_NEAR(actual.r, expected.r, tolerance) << what << " " << actual;
  EXPECT_NEAR(actual.g, expected.g, tolerance) << what << " " << actual;
  EXPECT_NEAR(actual.b, expected.b, tolerance) << what << " " << actual;
  EXPECT_NEAR(actual.a, expected.a, tolerance) << what << " " << actual;
}

// A frame over a black, roomless background with the sun straight down and no ambient light.
RenderFrame DarkFrame() {
  RenderFrame frame;
  frame.background.drawRoom = false;
  frame.background.clearColor = {0, 0, 0, 1};
  frame.light.direction = {0, -1, 0};
  frame.light.color = {1, 1, 1, 1};
  frame.light.intensity = 1.0f;
  frame.ambient = AmbientProbe::Uniform(glm::vec3(0.0f));
  return frame;
}

// Looking straight down from height metres above the origin; +z is up the picture, +x to the right.
void LookDown(RenderFrame& frame, float height) {
  frame.camera.position = {0, height, 0};
  frame.camera.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0));
}

// At z = -distance looking along +z.
void LookForward(RenderFrame& frame, float distance) {
  frame.camera.position = {0, 0, -distance};
  frame.camera.rotation = glm::quat(1, 0, 0, 0);
}

DrawItem Item(MeshKind mesh, glm::mat4 model, glm::vec4 color) {
  DrawItem item;
  item.mesh = mesh;
  item.model = model;
  item.material.color = color;
  return item;
}

// The first `count` CJK unified ideographs, in UTF-8.
std::string HanCharacters(int count) {
  std::string han;
  for (char32_t cp = 0x4E00; cp < 0x4E00 + static_cast<char32_t>(count); ++cp) {
    han += static_cast<char>(0xE0 | (cp >> 12));
    han += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    han += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return han;
}

OverlayText TextAt(std::string text, glm::vec2 position, float fontSize, glm::vec4 color) {
  OverlayText overlay;
  overlay.text = std::move(text);
  overlay.position = position;
  overlay.fontSize = fontSize;
  overlay.color = color;
  return overlay;
}

glm::mat4 At(glm::vec3 position, glm::vec3 scale = glm::vec3(1.0f)) {
  return glm::scale(glm::translate(glm::mat4(1.0f), position), scale);
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto renderer = Renderer::Create(kSize, kSize);
    ASSERT_TRUE(renderer.ok()) << renderer.error();
    _renderer = std::move(*renderer);
  }

  std::vector<std::uint8_t> Render(const RenderFrame& frame) {
    auto drawn = _renderer->Draw(frame);
    EXPECT_TRUE(drawn.ok()) << drawn.error();
    return _renderer->ReadPixels();
  }

  Pixel Centre(const RenderFrame& frame) { return At(Render(frame), kSize / 2, kSize / 2); }

  // A white plane under the camera, lit by the frame's light.
  Pixel LitWhite(RenderFrame frame) {
    LookDown(frame, 3.0f);
    frame.items.push_back(Item(MeshKind::Plane, At({0, 0, 0}, {4, 1, 4}), {1, 1, 1, 1}));
    return Centre(frame);
  }

  std::unique_ptr<Renderer> _renderer;
};

class DialectTest : public ::testing::TestWithParam<GlDialect> {};

TEST_P(DialectTest, GreenPlaneSeenFromAboveFillsTheCentreOnly) {
  RendererOptions options;
  options.dialect = GetParam();
  auto renderer = Renderer::Create(kSize, kSize, options);
  ASSERT_TRUE(renderer.ok()) << renderer.error();
  RenderFrame frame = DarkFrame();
  LookDown(frame, 5.0f);
  frame.items.push_back(Item(MeshKind::Plane, At({0, 0, 0}, {2, 1, 2}), {0, 1, 0, 1}));
  ASSERT_TRUE((*renderer)->Draw(frame).ok());
  const auto pixels = (*renderer)->ReadPixels();
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(kSize * kSize * 4));
  ExpectNear(At(pixels, kSize / 2, kSize / 2), {0, 255, 0, 255}, 2, "centre");
  ExpectNear(At(pixels, 1, 1), {0, 0, 0, 255}, 0, "corner");
}

INSTANTIATE_TEST_SUITE_P(BothGlsl, DialectTest, ::testing::Values(GlDialect::Es300, GlDialect::Core330),
                         [](const auto& param) {
                           return param.param == GlDialect::Es300 ? "Es300" : "Core330";
                         });

TEST_F(RendererTest, TexturedQuadShowsItsPictureUpright) {
  // Top row red, green; bottom row blue, white.
  const std::vector<std::uint8_t> picture = {255, 0, 0,   255, 0,   255, 0,   255,
                                             0,   0, 255, 255, 255, 255, 255, 255};
  RenderFrame frame = DarkFrame();
  LookForward(frame, 2.0f);
  DrawItem quad = Item(MeshKind::Quad, At({0, 0, 0}, {1.5f, 1.5f, 1}), {1, 1, 1, 1});
  quad.material.unlit = true;
  quad.material.texture = {7, 1, 2, 2, picture.data()};
  frame.items.push_back(quad);
  const auto pixels = Render(frame);
  // The quad spans about 0.74 of the view; each texel's centre lies a quarter of it from the middle.
  const int offset = static_cast<int>(kSize * 0.74f / 4.0f);
  const int lo = kSize / 2 - offset;
  const int hi = kSize / 2 + offset;
  ExpectNear(At(pixels, lo, lo), {255, 0, 0, 255}, 12, "top left");
  ExpectNear(At(pixels, hi, lo), {0, 255, 0, 255}, 12, "top right");
  ExpectNear(At(pixels, lo, hi), {0, 0, 255, 255}, 12, "bottom left");
  ExpectNear(At(pixels, hi, hi), {255, 255, 255, 255}, 12, "bottom right");
}

TEST_F(RendererTest, TransparentQuadsBlendBackToFrontWhateverTheirOrder) {
  RenderFrame frame = DarkFrame();
  LookForward(frame, 3.0f);
  DrawItem nearRed = Item(MeshKind::Quad, At({0, 0, 0}, {4, 4, 1}), {1, 0, 0, 0.5f});
  DrawItem farGreen = Item(MeshKind::Quad, At({0, 0, 1}, {6, 6, 1}), {0, 1, 0, 0.5f});
  for (DrawItem* item : {&nearRed, &farGreen}) {
    item->material.unlit = true;
    item->material.transparent = true;
  }
  frame.items = {nearRed, farGreen};  // listed near first: the renderer must sort
  // Green at half over black, then red at half over that: (0.5, 0.25, 0) in sRGB values.
  ExpectNear(Centre(frame), {128, 64, 0, 255}, 3, "both");
  frame.items = {farGreen};
  ExpectNear(Centre(frame), {0, 128, 0, 255}, 3, "green alone");
}

TEST_F(RendererTest, TransparentQuadBlendsOverAnOpaqueOne) {
  RenderFrame frame = DarkFrame();
  LookForward(frame, 3.0f);
  DrawItem blue = Item(MeshKind::Quad, At({0, 0, 2}, {8, 8, 1}), {0, 0, 1, 1});
  DrawItem white = Item(MeshKind::Quad, At({0, 0, 0}, {4, 4, 1}), {1, 1, 1, 0.5f});
  blue.material.unlit = white.material.unlit = true;
  white.material.transparent = true;
  frame.items = {white, blue};
  ExpectNear(Centre(frame), {128, 128, 255, 255}, 3);
}

// A picture's own alpha: a half-transparent texel blends like a half-transparent colour, and an opaque
// item shows the texel's colour whole (what a texture stored premultiplied must give back).
TEST_F(RendererTest, TexelAlphaBlendsWhenTransparentAndIsDroppedWhenOpaque) {
  const std::vector<std::uint8_t> halfRed = {255, 0, 0, 128};
  struct Case {
    const char* what;
    bool transparent;
    glm::vec4 tint;
    float ambient;   // lit by a uniform ambient light this bright; 0 for unlit
    Pixel expected;  // over blue
  };
  const Case cases[] = {
      {"transparent", true, {1, 1, 1, 1}, 0.0f, {128, 0, 127, 255}},
      {"transparent, tinted half grey and half alpha",
       true,
       {0.5f, 0.5f, 0.5f, 0.5f},
       0.0f,
       {32, 0, 191, 255}},
      {"transparent, lit twice as bright as white", true, {1, 1, 1, 1}, 2.0f, {128, 0, 127, 255}},
      {"opaque", false, {1, 1, 1, 1}, 0.0f, {255, 0, 0, 255}},
      {"opaque, tinted half grey", false, {0.5f, 0.5f, 0.5f, 1}, 0.0f, {128, 0, 0, 255}},
      {"opaque, lit twice as bright as white", false, {1, 1, 1, 1}, 2.0f, {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    RenderFrame frame = DarkFrame();
    LookForward(frame, 3.0f);
    DrawItem blue = Item(MeshKind::Quad, At({0, 0, 2}, {8, 8, 1}), {0, 0, 1, 1});
    DrawItem picture = Item(MeshKind::Quad, At({0, 0, 0}, {4, 4, 1}), c.tint);
    blue.material.unlit = true;
    picture.material.unlit = c.ambient == 0.0f;
    frame.ambient = AmbientProbe::Uniform(glm::vec3(c.ambient));
    picture.material.transparent = c.transparent;
    picture.material.texture = {9, 1, 1, 1, halfRed.data()};
    frame.items = {picture, blue};
    ExpectNear(Centre(frame), c.expected, 3, c.what);
  }
}

// A transparent mark lying on an opaque surface (a hotspot's ring on the pitch) blends over all of it: equal
// depths from differently shaped triangles must not let the surface win in speckles.
TEST_F(RendererTest, TransparentMarkOnASurfaceShowsWhole) {
  RenderFrame frame = DarkFrame();
  frame.camera.position = {0.3f, 1.2f, -2.5f};
  frame.camera.rotation = glm::angleAxis(glm::radians(24.0f), glm::vec3(1, 0, 0));
  const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), glm::radians(17.0f), glm::vec3(0, 1, 0));
  DrawItem ground = Item(MeshKind::Plane, glm::scale(turned, {9, 1, 9}), {0, 0, 1, 1});
  DrawItem mark =
      Item(MeshKind::Plane,
           glm::scale(glm::rotate(turned, glm::radians(31.0f), glm::vec3(0, 1, 0)), {3.0f, 1, 3.0f}),
           {1, 0, 0, 0.5f});
  ground.material.unlit = mark.material.unlit = true;
  mark.material.transparent = true;
  frame.items = {ground, mark};
  const auto pixels = Render(frame);
  int blended = 0;
  int bare = 0;  // inside the mark's middle, the ground's colour alone
  for (int y = kSize / 2 - 6; y <= kSize / 2 + 6; ++y) {
    for (int x = kSize / 2 - 6; x <= kSize / 2 + 6; ++x) {
      const Pixel p = At(pixels, x, y);
      if (p.r > 100) ++blended;
      if (p.r < 20) ++bare;
    }
  }
  EXPECT_EQ(bare, 0) << blended << " blended";
  EXPECT_EQ(blended, 13 * 13);
}

TEST_F(RendererTest, SunColourAndIntensityScaleTheLitColour) {
  RenderFrame frame = DarkFrame();
  const Pixel white = LitWhite(frame);
  ExpectNear(white, {255, 255, 255, 255}, 2, "white sun");

  frame.light.intensity = 0.5f;
  const Pixel half = LitWhite(frame);
  // Half the linear light: sRGB 188.
  ExpectNear(half, {188, 188, 188, 255}, 3, "half intensity");

  frame.light.intensity = 1.0f;
  frame.light.color = {1, 0, 0, 1};
  ExpectNear(LitWhite(frame), {255, 0, 0, 255}, 2, "red sun");

  // A grazing sun lights less than one from straight above.
  frame.light.color = {1, 1, 1, 1};
  frame.light.direction = {1, -0.5f, 0};
  EXPECT_LT(LitWhite(frame).g, 200);
  frame.light.direction = {0, 1, 0};  // from below: the plane's top is unlit
  EXPECT_EQ(LitWhite(frame).g, 0);
}

TEST_F(RendererTest, ColourTemperatureTintsTheSun) {
  RenderFrame frame = DarkFrame();
  frame.light.intensity = 0.6f;
  frame.light.colorTemperature = 6500.0f;
  const Pixel neutral = LitWhite(frame);
  EXPECT_NEAR(neutral.r, neutral.b, 2) << neutral;
  frame.light.colorTemperature = 3000.0f;
  const Pixel warm = LitWhite(frame);
  EXPECT_GT(warm.r, warm.b + 60) << warm;
  frame.light.colorTemperature = 12000.0f;
  const Pixel cold = LitWhite(frame);
  EXPECT_GT(cold.b, cold.r + 20) << cold;
  frame.light.colorTemperature = 3000.0f;
  frame.light.useColorTemperature = false;
  EXPECT_NEAR(LitWhite(frame).r, LitWhite(frame).b, 2);
}

TEST_F(RendererTest, AmbientHarmonicsLightAFaceTheSunMisses) {
  // A box face toward the camera (normal -z); the sun shines straight down, along the face.
  RenderFrame frame = DarkFrame();
  LookForward(frame, 3.0f);
  frame.items.push_back(Item(MeshKind::Box, At({0, 0, 0}, {2, 2, 2}), {1, 1, 1, 1}));
  EXPECT_EQ(Centre(frame).g, 0) << "no ambient";

  frame.ambient = AmbientProbe::Uniform({0.0f, 0.0f, 0.5f});
  ExpectNear(Centre(frame), {0, 0, 188, 255}, 3, "uniform blue");

  // The l=1, m=0 coefficient follows z: radiance from -z (toward the camera) lights the face, from +z less.
  AmbientProbe fromFront = AmbientProbe::Uniform(glm::vec3(0.2f));
  fromFront.coefficients[2] = glm::vec3(-0.3f);
  AmbientProbe fromBehind = fromFront;
  fromBehind.coefficients[2] = glm::vec3(0.3f);
  frame.ambient = fromFront;
  const Pixel front = Centre(frame);
  frame.ambient = fromBehind;
  const Pixel behind = Centre(frame);
  EXPECT_GT(front.g, behind.g + 30) << front << " vs " << behind;
}

// A white floor under a one-metre box, the sun coming in at 45 degrees along +x: the box's shadow lies on the
// floor from x = 0.5 to 1.5. Seen from 6 m straight above, 64 pixels span 6.9 m.
RenderFrame ShadowScene() {
  RenderFrame frame = DarkFrame();
  LookDown(frame, 6.0f);
  frame.light.direction = {1, -1, 0};
  frame.ambient = AmbientProbe::Uniform(glm::vec3(0.2f));
  frame.shadows.enabled = true;
  frame.items.push_back(Item(MeshKind::Plane, At({0, 0, 0}, {6, 1, 6}), {1, 1, 1, 1}));
  frame.items.push_back(Item(MeshKind::Box, At({0, 0.5f, 0}), {0.3f, 0.3f, 0.3f, 1}));
  return frame;
}

int PixelOfX(float x) {
  return kSize / 2 + static_cast<int>(std::lround(x / (6.0f * std::tan(glm::radians(30.0f))) * kSize / 2));
}

TEST_F(RendererTest, ABoxShadowsTheFloorByTheLightsShareOnlyWhileShadowsAreOn) {
  RenderFrame frame = ShadowScene();
  const float sun = std::sqrt(0.5f);  // the sun's cosine on the floor
  const int lit = static_cast<int>(std::lround(255.0f * LinearToSrgb(0.2f + sun)));
  const int shaded =
      static_cast<int>(std::lround(255.0f * LinearToSrgb(0.2f + sun * (1.0f - frame.shadows.strength))));
  std::vector<std::uint8_t> pixels = Render(frame);
  const int y = kSize / 2;
  ExpectNear(At(pixels, PixelOfX(1.0f), y), {shaded, shaded, shaded, 255}, 3, "in the shadow");
  ExpectNear(At(pixels, PixelOfX(-1.5f), y), {lit, lit, lit, 255}, 2, "on the far side, in the light");
  ExpectNear(At(pixels, PixelOfX(2.5f), y), {lit, lit, lit, 255}, 2, "past the shadow's end");
  // The edge fades over a few centimetres, not over the whole shadow.
  ExpectNear(At(pixels, PixelOfX(0.8f), y), {shaded, shaded, shaded, 255}, 3, "near the box");

  frame.shadows.strength = 0.5f;
  const int half = static_cast<int>(std::lround(255.0f * LinearToSrgb(0.2f + sun * 0.5f)));
  ExpectNear(At(Render(frame), PixelOfX(1.0f), y), {half, half, half, 255}, 3, "half strength");
  frame.shadows.strength = ShadowSettings{}.strength;

  frame.shadows.enabled = false;
  ExpectNear(At(Render(frame), PixelOfX(1.0f), y), {lit, lit, lit, 255}, 2, "shadows off");
  frame.shadows.enabled = true;
  frame.items[1].material.castsShadow = false;
  ExpectNear(At(Render(frame), PixelOfX(1.0f), y), {lit, lit, lit, 255}, 2, "a box that casts none");
  frame.items[1].material.castsShadow = true;
  frame.items[0].material.receivesShadow = false;
  ExpectNear(At(Render(frame), PixelOfX(1.0f), y), {lit, lit, lit, 255}, 2, "a floor that receives none");
  frame.items[0].material.receivesShadow = true;
  // A floor that casts nothing itself lies under every caster: it reads their cover instead of the depth,
  // to the same shadow.
  frame.items[0].material.castsShadow = false;
  pixels = Render(frame);
  ExpectNear(At(pixels, PixelOfX(1.0f), y), {shaded, shaded, shaded, 255}, 3, "a floor under the box");
  ExpectNear(At(pixels, PixelOfX(-1.5f), y), {lit, lit, lit, 255}, 2, "a floor beside it");
  ExpectNear(At(pixels, PixelOfX(2.5f), y), {lit, lit, lit, 255}, 2, "a floor past the shadow");
  frame.light.direction = {1, 0.2f, 0};  // below the horizon: the floor is dark and nothing is drawn twice
  EXPECT_TRUE(_renderer->Draw(frame).ok());
}

// Over a camera's picture (a transparent clear), a shadow catcher writes only where the shadow falls and
// where its picture bakes a shadow in: everywhere else the picture shows through untouched.
TEST_F(RendererTest, AShadowCatcherDarkensOnlyUnderItsShadows) {
  RenderFrame frame = ShadowScene();
  frame.background.clearColor = {0, 0, 0, 0};
  DrawItem catcher = Item(MeshKind::Plane, At({0, 0, 0}, {6, 1, 6}), {0, 0, 0, 1});
  catcher.material.shadowCatcher = true;
  frame.items[0] = catcher;
  auto pixels = Render(frame);
  const int y = kSize / 2;
  const float sun = std::sqrt(0.5f);
  const int dark = static_cast<int>(std::lround(255.0f * frame.shadows.strength * sun / (sun + 0.2f)));
  ExpectNear(At(pixels, PixelOfX(1.0f), y), {0, 0, 0, dark}, 3, "in the shadow");
  int touched = 0;
  for (int py = 0; py < kSize; ++py)
    for (int px = 0; px < kSize; ++px) {
      const Pixel p = At(pixels, px, py);
      const bool box = std::abs(px - kSize / 2) <= 6 && std::abs(py - kSize / 2) <= 6;
      const bool shadow = px >= PixelOfX(0.4f) && px <= PixelOfX(1.6f) && std::abs(py - kSize / 2) <= 6;
      if (!box && !shadow && (p.r != 0 || p.g != 0 || p.b != 0 || p.a != 0) && ++touched <= 3)
        ADD_FAILURE() << "pixel " << px << "," << py << " is " << p;
    }
  EXPECT_EQ(touched, 0);

  // A picture bakes darkness in where nothing casts; without shadows only that remains.
  std::vector<std::uint8_t> baked(4 * 4 * 4, 0);
  for (std::size_t i = 3; i < baked.size(); i += 4) baked[i] = 128;
  frame.items[0].material.texture = {7, 1, 4, 4, baked.data()};
  frame.items[0].material.color = {0, 0, 0, 0.5f};
  frame.shadows.enabled = false;
  pixels = Render(frame);
  ExpectNear(At(pixels, PixelOfX(-2.0f), y), {0, 0, 0, 64}, 2, "baked, no shadows");
  ExpectNear(At(pixels, PixelOfX(1.0f), y), {0, 0, 0, 64}, 2, "baked where the shadow would be");
}

TEST_F(RendererTest, TextDrawsDarkPixelsInsideItsBoxOnly) {
  RenderFrame frame = DarkFrame();
  frame.background.clearColor = {1, 1, 1, 1};
  const OverlayText text = TextAt("Hi", {8, 8}, 32.0f, {0, 0, 0, 1});
  frame.overlay.push_back(text);
  const glm::vec2 box = _renderer->Core().TextFont().Measure(text.text, text.fontSize);
  ASSERT_GT(box.x, 10.0f);
  const auto pixels = Render(frame);
  int darkInside = 0;
  int darkOutside = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const bool dark = At(pixels, x, y).g < 128;
      const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
      const bool inside = x >= 8 && fx < 8 + box.x + 1 && y >= 8 && fy < 8 + box.y + 1;
      (inside ? darkInside : darkOutside) += dark ? 1 : 0;
    }
  }
  EXPECT_GT(darkInside, 40);
  EXPECT_EQ(darkOutside, 0);
}

TEST(RendererText, AGlyphAtlasFillingUpMidRunDrawsTheSameAsAFreshOne) {
  // 62 glyphs at 200 pixels overflow the first atlas part way through the run; the next frame finds them all
  // in the grown one. Both frames must look the same.
  auto renderer = Renderer::Create(256, 256);
  ASSERT_TRUE(renderer.ok()) << renderer.error();
  RenderFrame frame = DarkFrame();
  OverlayText text;
  text.text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  text.fontSize = 200.0f;
  text.color = {1, 1, 1, 1};
  text.wrapWidth = 256.0f;
  frame.overlay.push_back(text);
  ASSERT_TRUE((*renderer)->Draw(frame).ok());
  const auto first = (*renderer)->ReadPixels();
  ASSERT_TRUE((*renderer)->Draw(frame).ok());
  const auto second = (*renderer)->ReadPixels();
  int lit = 0;
  for (std::size_t i = 0; i < first.size(); i += 4) lit += first[i] > 128 ? 1 : 0;
  EXPECT_GT(lit, 2000);
  EXPECT_TRUE(first == second);
}

TEST(RendererText, TheGlyphAtlasGrowsKeepingItsGlyphsAndPastItsBoundSaysSo) {
  // 160 Han characters at 96 pixels fill a 1024-pixel atlas one and a half times over.
  const std::string han = HanCharacters(160);
  RenderFrame frame = DarkFrame();
  OverlayText text;
  text.text = han;
  text.fontSize = 96.0f;
  text.color = {1, 1, 1, 1};
  text.wrapWidth = 256.0f;
  frame.overlay.push_back(text);
  auto lit = [](const std::vector<std::uint8_t>& pixels) {
    int n = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) n += pixels[i] > 128 ? 1 : 0;
    return n;
  };

  auto grows = Renderer::Create(256, 256);
  ASSERT_TRUE(grows.ok()) << grows.error();
  ASSERT_EQ((*grows)->Core().GlyphAtlasSize(), 1024);
  ASSERT_TRUE((*grows)->Draw(frame).ok());
  EXPECT_EQ((*grows)->Core().GlyphAtlasSize(), 2048);
  const auto first = (*grows)->ReadPixels();
  ASSERT_TRUE((*grows)->Draw(frame).ok());
  EXPECT_TRUE(first == (*grows)->ReadPixels()) << "the grown atlas kept what it had";
  EXPECT_GT(lit(first), 2000);

  RendererOptions bounded;
  bounded.glyphAtlasBound = 1024;
  auto full = Renderer::Create(256, 256, bounded);
  ASSERT_TRUE(full.ok()) << full.error();
  auto drawn = (*full)->Draw(frame);
  ASSERT_FALSE(drawn.ok());
  EXPECT_NE(drawn.error().find("glyph atlas is full at its bound of 1024 x 1024 pixels"), std::string::npos)
      << drawn.error();
  EXPECT_EQ((*full)->Core().GlyphAtlasSize(), 1024);
  EXPECT_TRUE(first == (*full)->ReadPixels()) << "every glyph is still drawn";
}

TEST_F(RendererTest, OverlayDrawsInOrderWithOpacityAndPictures) {
  RenderFrame frame = DarkFrame();
  const std::vector<std::uint8_t> yellow = {255, 255, 0, 255};
  OverlayRect panel;
  panel.position = {0, 0};
  panel.size = {32, 64};
  panel.color = {1, 1, 1, 1};
  panel.opacity = 0.5f;
  OverlayRect picture;
  picture.position = {32, 0};
  picture.size = {32, 32};
  picture.texture = {3, 1, 1, 1, yellow.data()};
  OverlayRect cover = panel;  // over the picture's lower half, later in the list
  cover.position = {32, 16};
  cover.size = {32, 16};
  cover.color = {0, 0, 1, 1};
  cover.opacity = 1.0f;
  frame.overlay = {panel, picture, cover};
  const auto pixels = Render(frame);
  ExpectNear(At(pixels, 10, 40), {128, 128, 128, 255}, 2, "half-opaque panel");
  ExpectNear(At(pixels, 48, 8), {255, 255, 0, 255}, 2, "picture");
  ExpectNear(At(pixels, 48, 24), {0, 0, 255, 255}, 2, "cover");
  ExpectNear(At(pixels, 48, 48), {0, 0, 0, 255}, 0, "background");
}

TEST_F(RendererTest, RoomStandsBehindEveryVirtualObject) {
  RenderFrame frame = DarkFrame();
  frame.background.drawRoom = true;
  frame.background.floorTileSize = 0.0f;
  frame.background.floorColor = {0.5f, 0.25f, 0.0f, 1.0f};
  LookDown(frame, 1.5f);
  ExpectNear(Centre(frame), {128, 64, 0, 255}, 2, "floor seen from above");
  // A box sunk below the floor still draws over it, as over a camera picture.
  frame.items.push_back(Item(MeshKind::Box, At({0, -1, 0}, {0.5f, 0.5f, 0.5f}), {0, 1, 0, 1}));
  frame.items.back().material.unlit = true;
  ExpectNear(Centre(frame), {0, 255, 0, 255}, 2, "box below the floor");
}

// From inside, the room's surfaces never cover one another and its boxes stand before its walls; from
// outside, its walls hide what is in it.
TEST_F(RendererTest, RoomBoxesShowFromInsideAndHideBehindTheWallsFromOutside) {
  RenderFrame frame = DarkFrame();
  frame.background.drawRoom = true;
  frame.background.wallColor = {0.5f, 0.5f, 0.5f, 1.0f};
  frame.background.boxes = {{{1.5f, 0.0f, -0.5f}, {2.5f, 1.0f, 0.5f}, {0.0f, 1.0f, 0.0f, 1.0f}}};
  struct Case {
    const char* what;
    glm::vec3 position;
    float yawDegrees;  // 90 looks along +x, towards the box and the wall behind it
    Pixel expected;    // walls and the box's sides are shaded to 0.8
  };
  const Case cases[] = {
      {"inside, towards the box", {0.0f, 0.5f, 0.0f}, 90.0f, {0, 204, 0, 255}},
      {"inside, away from the box", {0.0f, 0.5f, 0.0f}, -90.0f, {102, 102, 102, 255}},
      {"outside, the box behind the wall", {6.0f, 0.5f, 0.0f}, -90.0f, {102, 102, 102, 255}},
  };
  for (const Case& c : cases) {
    frame.camera.position = c.position;
    frame.camera.rotation = glm::angleAxis(glm::radians(c.yawDegrees), glm::vec3(0, 1, 0));
    ExpectNear(Centre(frame), c.expected, 2, c.what);
  }
}

TEST_F(RendererTest, RoomFloorShowsTileLines) {
  RenderFrame frame = DarkFrame();
  frame.background.drawRoom = true;
  frame.background.floorColor = {0.5f, 0.5f, 0.5f, 1.0f};
  frame.background.floorTileSize = 0.5f;
  LookDown(frame, 1.5f);
  const std::vector<std::uint8_t> pixels = Render(frame);
  // The centre looks at the corner of four tiles; a pixel 9 to the right and down, a quarter metre away
  // along both axes, at the middle of a tile.
  EXPECT_LT(At(pixels, kSize / 2, kSize / 2).r, 120) << "on the lines";
  ExpectNear(At(pixels, kSize / 2 + 9, kSize / 2 + 9), {128, 128, 128, 255}, 2, "inside a tile");
  // Tiles far smaller than the room are too many to draw as lines: the floor shades them per pixel, so
  // it still looks tiled (darker than the plain floor) and nothing fails.
  frame.background.floorTileSize = 0.004f;
  const std::vector<std::uint8_t> fine = Render(frame);
  int darker = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int r = At(fine, x, y).r;
      darker += r > 60 && r < 126 ? 1 : 0;
    }
  }
  EXPECT_GT(darker, kSize * kSize / 4) << "tiny tiles darken the floor";
}

TEST_F(RendererTest, PicturesUploadOncePerVersionAndBadOnesAreReported) {
  std::vector<std::uint8_t> red = {255, 0, 0, 255};
  RenderFrame frame = DarkFrame();
  LookForward(frame, 2.0f);
  DrawItem quad = Item(MeshKind::Quad, At({0, 0, 0}, {2, 2, 1}), {1, 1, 1, 1});
  quad.material.unlit = true;
  quad.material.texture = {42, 1, 1, 1, red.data()};
  frame.items = {quad};
  ExpectNear(Centre(frame), {255, 0, 0, 255}, 1, "first");
  Centre(frame);
  EXPECT_EQ(_renderer->Core().UploadCount(), 1u);

  // Same version: the GPU copy stays, even though the pixels changed.
  red = {0, 0, 255, 255};
  ExpectNear(Centre(frame), {255, 0, 0, 255}, 1, "same version");
  frame.items[0].material.texture.version = 2;
  ExpectNear(Centre(frame), {0, 0, 255, 255}, 1, "new version");
  EXPECT_EQ(_renderer->Core().UploadCount(), 2u);
  EXPECT_EQ(_renderer->Core().TextureCount(), 1u);
  _renderer->Core().ReleaseTexture(42);
  EXPECT_EQ(_renderer->Core().TextureCount(), 0u);

  // A picture without pixels and an unknown mesh are skipped and reported; the rest draws.
  DrawItem broken = quad;
  broken.material.texture = {43, 1, 4, 4, nullptr};
  DrawItem unknownMesh = Item(MeshKind::Custom, At({0, 0, 0}), {1, 1, 1, 1});
  unknownMesh.meshId = 999;
  frame.items = {broken, quad};
  auto drawn = _renderer->Draw(frame);
  ASSERT_FALSE(drawn.ok());
  EXPECT_NE(drawn.error().find("picture 43: no pixels"), std::string::npos) << drawn.error();
  ExpectNear(At(_renderer->ReadPixels(), kSize / 2, kSize / 2), {0, 0, 255, 255}, 1, "the good quad");
  frame.items = {unknownMesh};
  drawn = _renderer->Draw(frame);
  ASSERT_FALSE(drawn.ok());
  EXPECT_NE(drawn.error().find("unknown mesh 999"), std::string::npos) << drawn.error();
}

TEST_F(RendererTest, CustomMeshesDrawAndBadOnesAreRefused) {
  MeshData triangle;
  triangle.vertices = {
      {{-1, -1, 0}, {0, 0, -1}, {0, 0}}, {{1, -1, 0}, {0, 0, -1}, {0, 0}}, {{0, 1, 0}, {0, 0, -1}, {0, 0}}};
  triangle.indices = {0, 1, 2};
  auto id = _renderer->Core().CreateMesh(triangle);
  ASSERT_TRUE(id.ok()) << id.error();
  RenderFrame frame = DarkFrame();
  LookForward(frame, 2.0f);
  DrawItem item = Item(MeshKind::Custom, At({0, 0, 0}), {1, 0, 1, 1});
  item.meshId = *id;
  item.material.unlit = true;
  frame.items = {item};
  ExpectNear(Centre(frame), {255, 0, 255, 255}, 1);
  _renderer->Core().DestroyMesh(*id);
  EXPECT_FALSE(_renderer->Draw(frame).ok());

  triangle.indices = {0, 1, 3};
  auto bad = _renderer->Core().CreateMesh(triangle);
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("index 2 is 3"), std::string::npos) << bad.error();
  EXPECT_FALSE(_renderer->Core().CreateMesh(MeshData{}).ok());
}

TEST_F(RendererTest, FrameViewportResizesTheTargetAndSavesAsPng) {
  RenderFrame frame = DarkFrame();
  frame.viewportSize = {40, 20};
  frame.background.clearColor = {0, 0, 1, 1};
  ASSERT_TRUE(_renderer->Draw(frame).ok());
  EXPECT_EQ(_renderer->Width(), 40);
  EXPECT_EQ(_renderer->Height(), 20);
  EXPECT_EQ(_renderer->ReadPixels().size(), 40u * 20u * 4u);
  const std::string path = (std::filesystem::path(::testing::TempDir()) / "pw_render_frame.png").string();
  ASSERT_TRUE(_renderer->SavePng(path).ok());
  EXPECT_GT(std::filesystem::file_size(path), 8u);
  std::remove(path.c_str());
  EXPECT_FALSE(_renderer->SavePng("/nonexistent/dir/frame.png").ok());
  EXPECT_FALSE(_renderer->Resize(0, 10).ok());
  EXPECT_FALSE(Renderer::Create(-1, 10).ok());
}

// A scene whose every band differs: the room with its tiled floor behind a box turned on two axes, a
// transparent quad over it, and overlay text and a half-opaque panel across band borders.
RenderFrame BandedScene() {
  RenderFrame frame = DarkFrame();
  frame.background.drawRoom = true;
  frame.ambient = AmbientProbe::Uniform(glm::vec3(0.3f));
  frame.camera.position = {0.3f, 1.4f, -2.0f};
  frame.camera.rotation = glm::angleAxis(glm::radians(20.0f), glm::vec3(1, 0, 0));
  const glm::mat4 turned = glm::rotate(glm::rotate(glm::translate(glm::mat4(1.0f), {0.0f, 0.9f, 0.5f}),
                                                   glm::radians(35.0f), glm::vec3(0, 1, 0)),
                                       glm::radians(25.0f), glm::vec3(1, 0, 1));
  frame.items.push_back(Item(MeshKind::Box, glm::scale(turned, glm::vec3(0.9f)), {0.9f, 0.5f, 0.2f, 1}));
  DrawItem glass = Item(MeshKind::Quad, At({0.4f, 0.8f, -0.2f}, glm::vec3(0.8f)), {0.2f, 0.4f, 1.0f, 0.5f});
  glass.material.transparent = true;
  frame.items.push_back(glass);
  // Shadows on a floor and on a catcher beside it: every band reads the one map of the frame.
  frame.shadows.enabled = true;
  frame.light.direction = {0.5f, -1.0f, 0.6f};
  frame.items.push_back(
      Item(MeshKind::Plane, At({0.2f, 0.0f, 1.0f}, {1.6f, 1.0f, 3.0f}), {0.8f, 0.8f, 0.8f, 1}));
  DrawItem catcher = Item(MeshKind::Plane, At({1.8f, 0.0f, 1.0f}, {1.6f, 1.0f, 3.0f}), {0, 0, 0, 1});
  catcher.material.shadowCatcher = true;
  frame.items.push_back(catcher);
  OverlayText text;
  text.text = "Band";
  text.position = {4, 6};
  text.fontSize = 22.0f;
  text.color = {1, 1, 1, 1};
  OverlayRect panel;
  panel.position = {30, 40};
  panel.size = {30, 20};
  panel.color = {0, 1, 0, 1};
  panel.opacity = 0.6f;
  frame.overlay = {text, panel};
  return frame;
}

// A multisampled frame drawn in bands is the one drawn in one piece: every band in its place, none left
// over from the frame before. The bands are 16 rows, 22 (a short last band) and 15 (made even: 16).
TEST(RendererBands, ABandedPictureIsTheOneDrawnInOnePiece) {
  RendererOptions whole;
  whole.samples = 4;
  auto reference = Renderer::Create(kSize, kSize, whole);
  ASSERT_TRUE(reference.ok()) << reference.error();
  const RenderFrame scene = BandedScene();
  ASSERT_TRUE((*reference)->Draw(scene).ok());
  const auto expected = (*reference)->ReadPixels();
  const struct {
    int bandRows;
    int bands;
  } cases[] = {{16, 4}, {22, 3}, {15, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE("bands of " + std::to_string(c.bandRows) + " rows");
    RendererOptions banded = whole;
    banded.bandRows = c.bandRows;
    auto renderer = Renderer::Create(kSize, kSize, banded);
    ASSERT_TRUE(renderer.ok()) << renderer.error();
    EXPECT_EQ((*renderer)->Bands(), c.bands);
    RenderFrame before = DarkFrame();
    before.background.clearColor = {1, 0, 1, 1};
    ASSERT_TRUE((*renderer)->Draw(before).ok());
    ASSERT_TRUE((*renderer)->Draw(scene).ok());
    const auto pixels = (*renderer)->ReadPixels();
    ASSERT_EQ(pixels.size(), expected.size());
    int worst = 0;
    int differing = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const Pixel a = At(pixels, x, y);
        const Pixel b = At(expected, x, y);
        const int d =
            std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
        if (d > 1 && ++differing <= 3) ADD_FAILURE() << "pixel " << x << "," << y << ": " << a << " vs " << b;
        worst = std::max(worst, d);
      }
    }
    EXPECT_EQ(differing, 0) << "worst difference " << worst;
    // The renderer's own copy is handed over, not copied: there is none left after.
    EXPECT_EQ((*renderer)->TakePixels(), pixels);
    EXPECT_TRUE((*renderer)->ReadPixels().empty());
  }
  // In one piece, GL keeps the frame.
  EXPECT_EQ((*reference)->TakePixels(), expected);
  EXPECT_EQ((*reference)->ReadPixels(), expected);
}

// Bands only where a frame is multisampled and taller than a band; a resize keeps the band height.
TEST(RendererBands, HowManyBandsAFrameTakes) {
  const struct {
    int samples, bandRows, width, height, bands;
  } cases[] = {
      {4, 0, 64, 64, 1},   {4, 16, 64, 64, 4}, {4, 64, 64, 64, 1},
      {4, 100, 64, 64, 1}, {1, 16, 64, 64, 1}, {4, 16, 64, 17, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.samples) + " samples, bands of " + std::to_string(c.bandRows) + ", " +
                 std::to_string(c.width) + "x" + std::to_string(c.height));
    RendererOptions options;
    options.samples = c.samples;
    options.bandRows = c.bandRows;
    auto renderer = Renderer::Create(8, 8, options);
    ASSERT_TRUE(renderer.ok()) << renderer.error();
    EXPECT_EQ((*renderer)->Bands(), 1);
    ASSERT_TRUE((*renderer)->Resize(c.width, c.height).ok());
    EXPECT_EQ((*renderer)->Bands(), c.bands);
    RenderFrame frame = DarkFrame();
    frame.background.clearColor = {0, 0, 1, 1};
    ASSERT_TRUE((*renderer)->Draw(frame).ok());
    const auto pixels = (*renderer)->ReadPixels();
    ExpectNear(At(pixels, 0, 0, c.width), {0, 0, 255, 255}, 0, "top row");
    ExpectNear(At(pixels, c.width - 1, c.height - 1, c.width), {0, 0, 255, 255}, 0, "bottom row");
  }
}

// The scene drawn at half the target's size (with and without multisampling) and stretched over it: the
// overlay's text is the one drawn at full size, pixel for pixel, and the scene is the same picture, softer.
TEST_F(RendererTest, AScaledSceneKeepsTheOverlaySharp) {
  RenderFrame frame = DarkFrame();
  LookDown(frame, 3.0f);
  frame.items.push_back(Item(MeshKind::Plane, At({0.6f, 0, 0}, {2, 1, 2}), {0, 1, 0, 1}));
  frame.items.back().material.unlit = true;
  frame.overlay.push_back(TextAt("Ab", {2, 2}, 18.0f, {1, 1, 1, 1}));
  const std::vector<std::uint8_t> full = Render(frame);
  for (int samples : {0, 4}) {
    SCOPED_TRACE(samples);
    ASSERT_TRUE(_renderer->DrawScaled(frame, {kSize / 2, kSize / 2}, samples).ok());
    const std::vector<std::uint8_t> scaled = _renderer->ReadPixels();
    int textPixels = 0;
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 20; ++x) {  // over the black beside the plane
        ExpectNear(At(scaled, x, y), At(full, x, y), 0,
                   "text at " + std::to_string(x) + "," + std::to_string(y));
        textPixels += At(full, x, y).r > 128 ? 1 : 0;
      }
    }
    EXPECT_GT(textPixels, 20);
    ExpectNear(At(scaled, 48, 32), {0, 255, 0, 255}, 2, "inside the plane");
    ExpectNear(At(scaled, 4, 56), {0, 0, 0, 255}, 2, "beside it");
  }
  // At the target's own size, multisampled: resolved into the target. The picture is the single-sampled one
  // but for the plane's edge, which is smoothed (its pixels between the plane's green and the black).
  ASSERT_TRUE(_renderer->DrawScaled(frame, {kSize, kSize}, 4).ok());
  const std::vector<std::uint8_t> smoothed = _renderer->ReadPixels();
  int between = 0, elsewhere = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int g = At(smoothed, x, y).g;
      if (g > 20 && g < 235) {
        ++between;
      } else {
        elsewhere += std::abs(g - At(full, x, y).g) > 2 ? 1 : 0;
      }
    }
  }
  EXPECT_GT(between, kSize / 2) << "the edge is smoothed";
  EXPECT_EQ(elsewhere, 0);
}

// The GL calls that wait for the driver to answer (in a browser, for the GPU process), counted while
// installed in place of the real ones. glGetError can be told to report one error.
struct SyncCalls {
  static inline int count = 0;
  static inline GLenum nextError = GL_NO_ERROR;
#define PW_SYNC_CALLS(X)                                                                       \
  X(glGetError, GLenum, (), ())                                                                \
  X(glGetIntegerv, void, (GLenum a, GLint * b), (a, b))                                        \
  X(glGetString, const GLubyte*, (GLenum a), (a))                                              \
  X(glReadPixels, void, (GLint a, GLint b, GLsizei c, GLsizei d, GLenum e, GLenum f, void* g), \
    (a, b, c, d, e, f, g))                                                                     \
  X(glFinish, void, (), ())                                                                    \
  X(glCheckFramebufferStatus, GLenum, (GLenum a), (a))                                         \
  X(glGetUniformLocation, GLint, (GLuint a, const GLchar* b), (a, b))                          \
  X(glGetProgramiv, void, (GLuint a, GLenum b, GLint * c), (a, b, c))                          \
  X(glGetShaderiv, void, (GLuint a, GLenum b, GLint * c), (a, b, c))
#define PW_SYNC_SAVED(name, type, params, args) static inline decltype(gl::name) saved_##name = nullptr;
  PW_SYNC_CALLS(PW_SYNC_SAVED)
#define PW_SYNC_COUNTING(name, type, params, args) \
  static type GL_APIENTRY counting_##name params { \
    ++count;                                       \
    return saved_##name args;                      \
  }
  PW_SYNC_CALLS(PW_SYNC_COUNTING)
  static GLenum GL_APIENTRY ReportingError() {
    ++count;
    const GLenum real = saved_glGetError();
    return nextError != GL_NO_ERROR ? std::exchange(nextError, GL_NO_ERROR) : real;
  }
  SyncCalls() {
    count = 0;
#define PW_SYNC_INSTALL(name, type, params, args) \
  saved_##name = gl::name;                        \
  gl::name = &counting_##name;
    PW_SYNC_CALLS(PW_SYNC_INSTALL)
    gl::glGetError = &ReportingError;
  }
  ~SyncCalls() {
#define PW_SYNC_RESTORE(name, type, params, args) gl::name = saved_##name;
    PW_SYNC_CALLS(PW_SYNC_RESTORE)
  }
};

// A steady frame (nothing new to upload) asks GL nothing it must wait for; GL's errors are read after what is
// made (here a picture's upload), and one there is reported and the picture uploaded again next time.
TEST_F(RendererTest, ASteadyFrameWaitsForGlNeverAndUploadsAreChecked) {
  const std::vector<std::uint8_t> yellow = {255, 255, 0, 255};
  RenderFrame frame = BandedScene();
  frame.background.floorTileSize = 0.5f;  // the floor's tile lines, a mesh made on first use
  DrawItem picture = Item(MeshKind::Quad, At({-0.4f, 0.8f, -0.2f}, glm::vec3(0.5f)), {1, 1, 1, 1});
  picture.material.texture = {5, 1, 1, 1, yellow.data()};
  frame.items.push_back(picture);
  ASSERT_TRUE(_renderer->Draw(frame).ok());
  const auto first = _renderer->ReadPixels();
  {
    SyncCalls calls;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(_renderer->Draw(frame).ok());
    EXPECT_EQ(SyncCalls::count, 0);
  }
  EXPECT_TRUE(_renderer->ReadPixels() == first);
  // The scene drawn at another size, or multisampled at the target's: its offscreen target is checked when
  // made, not in the frames after.
  for (glm::ivec2 scene : {glm::ivec2(kSize / 2), glm::ivec2(kSize)}) {
    ASSERT_TRUE(_renderer->DrawScaled(frame, scene, 4).ok());
    SyncCalls calls;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(_renderer->DrawScaled(frame, scene, 4).ok());
    EXPECT_EQ(SyncCalls::count, 0) << scene.x;
  }

  frame.items.back().material.texture.version = 2;
  std::string error;
  {
    SyncCalls calls;
    SyncCalls::nextError = GL_OUT_OF_MEMORY;
    auto drawn = _renderer->Draw(frame);
    EXPECT_GE(SyncCalls::count, 1);
    ASSERT_FALSE(drawn.ok());
    error = drawn.error();
  }
  EXPECT_NE(error.find("GL error 1285 while uploading picture 5"), std::string::npos) << error;
  const std::uint64_t uploads = _renderer->Core().UploadCount();
  EXPECT_TRUE(_renderer->Draw(frame).ok());
  EXPECT_EQ(_renderer->Core().UploadCount(), uploads + 1);
}

// Text is steady too: glyphs are checked when baked, and when the atlas grows for them, and a frame of text
// whose glyphs are all in the atlas asks GL nothing it must wait for.
TEST(RendererText, BakedGlyphsAreCheckedAndASteadyTextFrameWaitsForGlNever) {
  // 160 Han characters at 96 pixels do not fit the first atlas: it grows while they are baked.
  const std::string han = HanCharacters(160);
  auto renderer = Renderer::Create(256, 256);
  ASSERT_TRUE(renderer.ok()) << renderer.error();
  RenderFrame frame = DarkFrame();
  frame.overlay.push_back(TextAt(han, {0, 0}, 96.0f, {1, 1, 1, 1}));
  std::get<OverlayText>(frame.overlay.back()).wrapWidth = 256.0f;
  {
    SyncCalls calls;
    SyncCalls::nextError = GL_OUT_OF_MEMORY;
    auto drawn = (*renderer)->Draw(frame);
    ASSERT_FALSE(drawn.ok());
    EXPECT_NE(drawn.error().find("GL error 1285 while baking glyphs"), std::string::npos) << drawn.error();
    EXPECT_EQ((*renderer)->Core().GlyphAtlasSize(), 2048);
  }
  const auto first = (*renderer)->ReadPixels();
  {
    SyncCalls calls;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE((*renderer)->Draw(frame).ok());
    EXPECT_EQ(SyncCalls::count, 0);
  }
  EXPECT_TRUE((*renderer)->ReadPixels() == first);
  // One new glyph (the Latin "Q", never drawn here) is baked and checked.
  frame.overlay.push_back(TextAt("Q", {0, 200}, 32.0f, {1, 1, 1, 1}));
  SyncCalls calls;
  ASSERT_TRUE((*renderer)->Draw(frame).ok());
  EXPECT_GE(SyncCalls::count, 1);
}

TEST(RendererCreate, TwoRenderersTakeTurns) {
  auto first = Renderer::Create(8, 8);
  auto second = Renderer::Create(8, 8);
  ASSERT_TRUE(first.ok() && second.ok());
  RenderFrame frame = DarkFrame();
  frame.background.clearColor = {1, 0, 0, 1};
  ASSERT_TRUE((*first)->Draw(frame).ok());
  frame.background.clearColor = {0, 1, 0, 1};
  ASSERT_TRUE((*second)->Draw(frame).ok());
  ExpectNear(At((*first)->ReadPixels(), 4, 4, 8), {255, 0, 0, 255}, 0, "first");
  second->reset();
  ExpectNear(At((*first)->ReadPixels(), 4, 4, 8), {255, 0, 0, 255}, 0, "first after the second is gone");
}

using ::pw::testing::LibraryMapped;

// EGL and GL ES are mapped once the first renderer is made, not before. Runs in a fresh process (the
// death-test child re-runs only this test), since the other tests of this program draw.
TEST(GlLibraries, AreLoadedByTheFirstRendererOnly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto fail = [](const char* why) {
          std::fprintf(stderr, "%s\n", why);
          std::exit(1);
        };
        if (LibraryMapped("libEGL") || LibraryMapped("libGLESv2")) fail("EGL or GL ES mapped at start");
        auto renderer = Renderer::Create(8, 8);
        if (!renderer) fail("no renderer");
        if (!LibraryMapped("libEGL") || !LibraryMapped("libGLESv2"))
          fail("EGL or GL ES not mapped by a renderer");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pw
