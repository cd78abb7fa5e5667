// The scene renderer on real worlds, drawn headless: what the reader takes from the components shows at the
// pixels where it should. Pixel properties, not golden pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/canvas/Canvas.h"
#include "platform/canvas/CanvasAuthoring.h"
#include "platform/lighting/AmbientSettings.h"
#include "platform/lighting/Light.h"
#include "platform/media/Drawable.h"
#include "platform/render/ContentFonts.h"
#include "platform/render/GlApi.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/PictureTaker.h"
#include "platform/render/RenderFrame.h"
#include "platform/render/Renderer.h"
#include "platform/render/SceneRenderer.h"
#include "platform/render/SceneSnapshot.h"
#include "platform/scene/Camera.h"
#include "tests/support/WorldFixture.h"

namespace pw {

// Declared in pw itself, not in the unnamed namespace below, so that gtest's templates find it by
// argument-dependent lookup when a pixel is streamed into a failure message.
std::ostream& operator<<(std::ostream& out, const Picture::Pixel& p) {
  return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

namespace {

// The picture's size and, through SetUp, the size of the world's screen too. AtScreen relies on
// the two being equal; a test that changes the screen size has to scale its points itself.
constexpr int kWidth = 320;
constexpr int kHeight = 180;

// Compares red, green and blue each on its own, the tolerance included, and leaves alpha out. With
// the default of 6, a channel of 249 still passes for 255 and 248 does not.
bool Near(Picture::Pixel p, int r, int g, int b, int tolerance = 6) {
  return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

class SceneRenderTest : public testing::WorldFixture {
 protected:
  // Runs before each test and leaves a world whose pictures hold little besides what the test
  // adds: the room is off and the ambient probe is zeroed. If the taker cannot be created, the
  // ASSERT returns early and gtest skips the test body, but TearDown still runs, so it has to cope
  // with a null `pictures`.
  void SetUp() override {
    world->SetScreenSize({kWidth, kHeight});
    PictureOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.samples = 1;
    auto taker = PictureTaker::Create(*world, Directory().string(), options);
    ASSERT_TRUE(taker.ok()) << taker.error();
    pictures = std::move(*taker);
    pictures->GetSceneRenderer().SetDrawRoom(false);
    // The world gets a pointer to the fixture's own member, so a test can change `ambient` between
    // two renders and see the effect without setting the service again.
    world->SetService<AmbientSettings>(&ambient);
    ambient.ambientProbe = SphericalHarmonicsL2{};  // no ambient light unless a test adds it
  }
  // The taker was made on the world and on this directory, so it goes first, while both are still
  // there; then the files it wrote are removed.
  void TearDown() override {
    pictures.reset();
    std::filesystem::remove_all(Directory());
  }
  // Named after the running test, so that tests do not share picture files. It asks gtest anew at
  // each call, and current_test_info() is null outside a test, so call it only from SetUp, a test
  // body or TearDown.
  static std::filesystem::path Directory() {
    return std::filesystem::path(::testing::TempDir()) /
           ("pw_scene_render_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }

  // Adds a camera at `position` turned towards `lookAt`. The position has to be set before LookAt,
  // since the viewing direction runs from one to the other.
  Camera& AddCamera(Vec3 position, Vec3 lookAt) {
    SceneObject& o = world->CreateObject("Camera");
    o.SetTag("MainCamera");
    o.SetPosition(position);
    // A camera looking straight up or down has a view direction parallel to the world's up, which
    // leaves its roll undefined, so the z axis serves as up instead. {0, 5, 0} to {0, 0, 0} takes
    // that branch; {0, 2.5, -2.5} to {0, 0, 0.5} differs in z and keeps kWorldUp.
    o.LookAt(lookAt, position.x == lookAt.x && position.z == lookAt.z ? Vec3(0, 0, 1) : kWorldUp);
    return o.AddComponent<Camera>();
  }
  // Creates an object with a coloured mesh and returns its drawable; the object itself is reached
  // through Object(). The scale is local, so a parent's scale would come on top of it.
  Drawable& AddDrawable(MeshKind mesh, Vec3 position, Vec3 scale, Color color,
                        SceneObject* parent = nullptr) {
    SceneObject& o = world->CreateObject("drawn", parent);
    o.SetPosition(position);
    o.SetLocalScale(scale);
    auto& d = o.AddComponent<Drawable>();
    d.mesh = mesh;
    d.GetMaterial().SetColor(color);
    return d;
  }
  // Draws the world as it stands now, so a test changes something and calls this again. The checks
  // are EXPECTs because an ASSERT cannot be used in a function that returns a value; after a
  // failure the test goes on with an empty picture.
  Picture Render() {
    auto picture = pictures->Render();
    EXPECT_TRUE(picture.ok()) << picture.error();
    EXPECT_EQ(pictures->LastProblem(), "");
    return picture.ok() ? std::move(*picture) : Picture{};
  }
  // A screen point (bottom-left origin) of the world's screen, as a pixel of the picture.
  static Picture::Pixel AtScreen(const Picture& picture, Vec2 screen) {
    // Picture rows count from the top, so y is flipped: with 180 rows, y = 0 is row 179 and y = 90
    // is row 89. Fractions are cut off, and the point must lie on the screen.
    return picture.At(static_cast<int>(screen.x), kHeight - 1 - static_cast<int>(screen.y));
  }

  AmbientSettings ambient;
  std::unique_ptr<PictureTaker> pictures;
};

// One word each for a mesh's kind and a text's alignment, from the scene through the snapshot to the core.
static_assert(std::is_same_v<decltype(Drawable::mesh), MeshKind>);
static_assert(std::is_same_v<decltype(snapshot::Item::mesh), MeshKind>);
static_assert(std::is_same_v<decltype(DrawItem::mesh), MeshKind>);
static_assert(std::is_same_v<decltype(Text::align), TextAlign>);
static_assert(std::is_same_v<decltype(snapshot::Label::align), TextAlign>);
static_assert(std::is_same_v<decltype(snapshot::OverlayText::align), TextAlign>);
static_assert(std::is_same_v<decltype(OverlayText::align), TextAlign>);

// Every shape a drawn object may have reaches the snapshot as it is; a Custom one (the core's own, a mesh id)
// names no mesh, so it is passed over rather than drawn as an unknown mesh.
TEST_F(SceneRenderTest, EveryMeshKindReachesTheSnapshotAsItIs) {
  AddCamera({0, 5, 0}, {0, 0, 0});
  const MeshKind kinds[] = {MeshKind::Plane, MeshKind::Quad, MeshKind::Box,
                            MeshKind::Arrow, MeshKind::Ring, MeshKind::Sphere};
  for (const MeshKind kind : kinds) AddDrawable(kind, {0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1});
  AddDrawable(MeshKind::Custom, {0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1});
  snapshot::Snapshot read;
  snapshot::ReadWorld(*world, {kWidth, kHeight}, read);
  ASSERT_EQ(read.items.size(), std::size(kinds));
  for (std::size_t i = 0; i < std::size(kinds); ++i) EXPECT_EQ(read.items[i].mesh, kinds[i]) << i;
  Render();  // and draws with no problem, the sphere included
}

// The world has no light and no ambient, so a full 255 of green also shows that a material left on
// its default shader does not depend on lighting.
TEST_F(SceneRenderTest, GreenPlaneUnderTheCameraFillsTheCentre) {
  AddCamera({0, 5, 0}, {0, 0, 0});
  AddDrawable(MeshKind::Plane, {0, 0, 0}, {2, 1, 2}, {0, 1, 0, 1});
  Picture picture = Render();
  ASSERT_EQ(picture.width, kWidth);
  EXPECT_TRUE(Near(picture.At(kWidth / 2, kHeight / 2), 0, 255, 0)) << picture.At(kWidth / 2, kHeight / 2);
  EXPECT_FALSE(Near(picture.At(2, 2), 0, 255, 0)) << "the plane does not reach the corner";

  // Hidden objects and disabled drawables are not drawn.
  world->FindComponent<Drawable>()->Object().SetActive(false);
  EXPECT_FALSE(Near(Render().At(kWidth / 2, kHeight / 2), 0, 255, 0));
}

// Checks the renderer's transforms against the camera's own projection. The arrows sit under a
// moved and turned parent, so a colour found at the projected point means that both sides combine
// parent, child and camera alike.
TEST_F(SceneRenderTest, AMarkedArrowShowsItsColourWhereTheCameraProjectsIt) {
  Camera& camera = AddCamera({0, 2.5f, -2.5f}, {0, 0, 0.5f});
  SceneObject& field = world->CreateObject("Field");
  field.SetPosition({0.2f, 0, 0.3f});
  field.SetRotation(AngleAxis(30.0f, kWorldUp));
  std::vector<Drawable*> arrows;
  for (int i = 0; i < 9; ++i) {
    Drawable& arrow = AddDrawable(MeshKind::Arrow, {0, 0, 0}, Vec3(0.3f), {1, 1, 1, 1}, &field);
    // A 3 by 3 grid in the field's own space, column i % 3 and row i / 3, with 0.8 between
    // neighbours. Arrow 5 is column 2, row 1, at (0.8, 0.01, 0); arrow 1 is column 1, row 0, at
    // (0, 0.01, -0.8).
    arrow.Object().SetLocalPosition(
        {-0.8f + 0.8f * static_cast<float>(i % 3), 0.01f, -0.8f + 0.8f * static_cast<float>(i / 3)});
    arrows.push_back(&arrow);
  }
  const Color marked{0.1f, 0.3f, 1.0f, 1.0f};
  // Only this arrow's material changes; arrow 1 is checked to be still white below, which would
  // fail if the drawables shared one material.
  arrows[5]->GetMaterial().SetColor(marked);
  Picture picture = Render();
  const Vec3 markedAt = camera.WorldToScreenPoint(arrows[5]->Object().Position());
  const Vec3 plainAt = camera.WorldToScreenPoint(arrows[1]->Object().Position());
  // Both points must be on the screen before AtScreen turns them into pixel positions.
  ASSERT_TRUE(camera.IsOnScreen(markedAt) && camera.IsOnScreen(plainAt));
  const auto bytes = marked.ToBytes();
  EXPECT_TRUE(Near(AtScreen(picture, markedAt), bytes[0], bytes[1], bytes[2], 10))
      << AtScreen(picture, markedAt);
  EXPECT_TRUE(Near(AtScreen(picture, plainAt), 255, 255, 255, 10)) << AtScreen(picture, plainAt);
}

// No camera is added here: the canvas has to show without one. The group sits on the panel's
// parent, so its alpha must reach the panel from above.
TEST_F(SceneRenderTest, PanelShowsAtItsScreenRectAtFullOpacityOnly) {
  SceneObject& canvas = world->CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  SceneObject& screen = world->CreateObject("Screen", &canvas);
  auto& group = screen.AddComponent<CanvasGroup>();
  SceneObject& panelObject = world->CreateObject("Panel", &screen);
  auto& panel = panelObject.AddComponent<RectPanel>();
  panel.anchoredPosition = {-300, 150};  // upper left of the canvas
  panel.size = {300, 160};
  panel.background = Color(1, 0, 0, 1);
  // The panel's position and size are in canvas units, while ScreenRect gives screen pixels from
  // the bottom left. The sample points are therefore derived from the rectangle and not from the
  // numbers above.
  const Rect r = panel.ScreenRect();
  const Vec2 centre{r.x + r.width / 2, r.y + r.height / 2};
  ASSERT_LT(centre.x, kWidth / 2.0f);
  ASSERT_GT(centre.y, kHeight / 2.0f);

  // Taken five pixels to the right of the panel, so it shows the background although the panel is
  // drawn in this picture too.
  const Picture::Pixel background = AtScreen(Render(), {r.x + r.width + 5, centre.y});
  for (const float alpha : {1.0f, 0.5f, 0.0f}) {
    group.alpha = alpha;
    const Picture picture = Render();
    const Picture::Pixel p = AtScreen(picture, centre);
    // Blended over the background by the group's alpha; at 0 nothing is drawn.
    EXPECT_NEAR(p.r, 255 * alpha + static_cast<float>(background.r) * (1 - alpha), 3)
        << "alpha " << alpha << " " << p;
    // The panel is pure red and adds no green, so the background's green alone is left, weakened
    // by the panel's alpha: half of it at 0.5 and all of it at 0.
    EXPECT_NEAR(p.g, static_cast<float>(background.g) * (1 - alpha), 3) << "alpha " << alpha << " " << p;
    // Only inside the rectangle.
    EXPECT_EQ(AtScreen(picture, {r.x + r.width + 5, centre.y}).r, background.r);
  }
}

// A text straight over the camera's view (here a white one) gets a backdrop round its lines that keeps it
// readable; one on a panel of its own does not, and so does a dark text, a light one.
TEST_F(SceneRenderTest, TextOverTheViewIsReadAgainstABackdrop) {
  pictures->GetSceneRenderer().SetClearColor({1, 1, 1, 1});
  SceneObject& canvas = world->CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  auto textAt = [&](const char* name, Vec2 at, Color color,
                    std::optional<Color> panelBackground) -> RectPanel& {
    SceneObject& o = world->CreateObject(name, &canvas);
    auto& panel = AddPanel(o, at, {300, 40}, panelBackground);
    auto& text = o.AddComponent<Text>();
    text.text = "Point at the floor";
    text.fontSize = 20.0f;
    text.color = color;
    return panel;
  };
  const RectPanel& bare = textAt("Bare", {0, 50}, Color::White(), std::nullopt);
  const RectPanel& onPanel = textAt("On a panel", {0, -50}, Color::White(), Color(0.2f, 0.4f, 0.2f, 1));
  // Pixels of a panel's rectangle darker than `than` (green channel): a backdrop's, not the glyphs'.
  auto darker = [&](const Picture& picture, const RectPanel& panel, int than) {
    const Rect r = panel.ScreenRect();
    int count = 0;
    for (int y = static_cast<int>(r.y) + 2; y < static_cast<int>(r.y + r.height) - 2; ++y)
      for (int x = static_cast<int>(r.x) + 2; x < static_cast<int>(r.x + r.width) - 2; ++x)
        count += AtScreen(picture, {static_cast<float>(x), static_cast<float>(y)}).g < than;
    return count;
  };
  const Picture picture = Render();
  const Rect box = bare.ScreenRect();
  const float area = (box.width - 4) * (box.height - 4);
  EXPECT_GT(static_cast<float>(darker(picture, bare, 160)), area * 0.3f)
      << "a dark backdrop under the white text";
  EXPECT_EQ(darker(picture, onPanel, 95), 0) << "the panel as it is, with no backdrop";
  EXPECT_TRUE(Near(AtScreen(picture, {5, 5}), 255, 255, 255)) << "nothing elsewhere";

  // Dark text over a dark view: a light backdrop.
  pictures->GetSceneRenderer().SetClearColor({0, 0, 0, 1});
  for (Text* text : world->FindComponents<Text>()) text->color = Color(0, 0, 0, 1);
  const Picture dark = Render();
  const Rect r = bare.ScreenRect();
  int light = 0;
  for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x)
    light += AtScreen(dark, {static_cast<float>(x), r.y + r.height / 2}).g > 100;
  EXPECT_GT(static_cast<float>(light), r.width * 0.2f) << "a light backdrop under the dark text";
}

TEST_F(SceneRenderTest, CanvasPicturesKeepTheirOrientationSpriteAreaAndSliderFill) {
  SceneObject& canvas = world->CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  // Makes an element's object under the canvas with its panel already in place. The caller adds
  // the component that draws, and `at` below finds the panel again through GetComponent.
  auto panelAt = [&](const char* name, Vec2 at, Vec2 size) -> SceneObject& {
    SceneObject& o = world->CreateObject(name, &canvas);
    auto& p = o.AddComponent<RectPanel>();
    p.anchoredPosition = at;
    p.size = size;
    return o;
  };
  // Two rows: blue on top, red at the bottom (texture rows run bottom-up).
  auto stripes = Texture::FromRgba(1, 2, {255, 0, 0, 255, 0, 0, 255, 255}, false);
  SceneObject& raw = panelAt("raw", {-300, 0}, {200, 400});
  raw.AddComponent<RawImage>().texture = stripes;
  // A sprite of the right half of a red | green texture.
  std::vector<std::uint8_t> halvesPixels;
  // Texels 0 to 3 are red and 4 to 7 green. The sprite takes the four from x = 4, so both sample
  // points of the image must be green; if the whole texture were drawn, the point at 0.2 would
  // fall on texel 1, which is red.
  for (int x = 0; x < 8; ++x)
    halvesPixels.insert(halvesPixels.end(),
                        {std::uint8_t(x < 4 ? 255 : 0), std::uint8_t(x < 4 ? 0 : 255), 0, 255});
  auto halves = Texture::FromRgba(8, 1, halvesPixels, false);
  SceneObject& image = panelAt("image", {0, 0}, {200, 200});
  image.AddComponent<Image>().sprite = std::make_shared<Sprite>(halves, Rect{0, 0, 8, 1}, Rect{4, 0, 4, 1});
  // A progress bar a quarter full: white fill over a black track.
  SceneObject& bar = panelAt("bar", {300, 0}, {400, 60});
  bar.GetComponent<RectPanel>()->background = Color(0, 0, 0, 1);
  auto& slider = bar.AddComponent<Slider>();
  slider.value = 0.25f;
  slider.fill = Color(1, 1, 1, 1);
  world->SetScreenSize(
      {kWidth * 2, kHeight * 2});  // the canvas scales from the world's screen to the picture

  Picture picture = Render();
  // ScreenRect answers in the doubled screen, so each coordinate is halved before the flip: the
  // screen point (320, 180) becomes column 160, row 179 - 90 = 89. AtScreen would not do here, as
  // it takes screen and picture to be the same size.
  auto at = [&](SceneObject& o, float fx,
                float fy) {  // a point of the element, fractions from its lower left
    const Rect r = o.GetComponent<RectPanel>()->ScreenRect();
    const Vec2 s{r.x + r.width * fx, r.y + r.height * fy};
    return picture.At(static_cast<int>(s.x / 2), kHeight - 1 - static_cast<int>(s.y / 2));
  };
  EXPECT_TRUE(Near(at(raw, 0.5f, 0.8f), 0, 0, 255)) << "top row " << at(raw, 0.5f, 0.8f);
  EXPECT_TRUE(Near(at(raw, 0.5f, 0.2f), 255, 0, 0)) << "bottom row " << at(raw, 0.5f, 0.2f);
  EXPECT_TRUE(Near(at(image, 0.2f, 0.5f), 0, 255, 0)) << at(image, 0.2f, 0.5f);
  EXPECT_TRUE(Near(at(image, 0.8f, 0.5f), 0, 255, 0)) << at(image, 0.8f, 0.5f);
  // At a value of 0.25 the fill ends a quarter of the way along, so 0.1 lies in the fill and 0.6
  // on the track.
  EXPECT_TRUE(Near(at(bar, 0.1f, 0.5f), 255, 255, 255)) << at(bar, 0.1f, 0.5f);
  EXPECT_TRUE(Near(at(bar, 0.6f, 0.5f), 0, 0, 0)) << at(bar, 0.6f, 0.5f);

  // A changed texture shows once applied (its version moves on), not before.
  stripes->SetPixel(0, 1, Color(0, 1, 0, 1));
  // This picture is drawn between SetPixel and Apply, when the texture already differs from what
  // was last applied. The old blue has to stay.
  picture = Render();
  EXPECT_TRUE(Near(at(raw, 0.5f, 0.8f), 0, 0, 255)) << "not applied yet " << at(raw, 0.5f, 0.8f);
  stripes->Apply(false);
  picture = Render();
  EXPECT_TRUE(Near(at(raw, 0.5f, 0.8f), 0, 255, 0)) << at(raw, 0.5f, 0.8f);
}

// A texture's copy for the core goes once the core holds it; the picture keeps showing, and a change to the
// texture is copied, shown and let go in turn.
TEST_F(SceneRenderTest, TextureCopiesGoOnceDrawnAndComeBackForAChange) {
  SceneObject& canvas = world->CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  SceneObject& raw = world->CreateObject("raw", &canvas);
  raw.AddComponent<RectPanel>().size = {2 * kWidth, 2 * kHeight};
  // Sixteen zero bytes are 2 x 2 texels of four channels; the loop below paints them red before
  // the first picture.
  auto texture = Texture::FromRgba(2, 2, std::vector<std::uint8_t>(16, 0), false);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) texture->SetPixel(x, y, Color(1, 0, 0, 1));
  texture->Apply(false);
  raw.AddComponent<RawImage>().texture = texture;
  const Vec2 centre{kWidth / 2.0f, kHeight / 2.0f};
  // Three rounds: the first red has to be copied over, the second red draws an unchanged texture
  // whose copy is already gone, and blue changes the texture, which needs a new copy.
  for (const Color& color : {Color(1, 0, 0, 1), Color(1, 0, 0, 1), Color(0, 0, 1, 1)}) {
    if (color.b > 0) {
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) texture->SetPixel(x, y, color);
      texture->Apply(false);
    }
    const Picture picture = Render();
    const int r = static_cast<int>(color.r * 255), b = static_cast<int>(color.b * 255);
    EXPECT_TRUE(Near(AtScreen(picture, centre), r, 0, b)) << AtScreen(picture, centre);
    // Holds after each round, so the copy made for the blue texture is let go as well, not just
    // the first one.
    EXPECT_EQ(pictures->GetSceneRenderer().TexturePixelBytes(), 0u);
  }
}

// One lit white plane seen from above, with a single thing changed before each picture. The order
// matters, as later steps build on the light and probe settings left by earlier ones.
TEST_F(SceneRenderTest, TheLightsColourDirectionAndTheAmbientProbeLightALitSurface) {
  AddCamera({0, 5, 0}, {0, 0, 0});
  Drawable& plane = AddDrawable(MeshKind::Plane, {0, 0, 0}, {4, 1, 4}, {1, 1, 1, 1});
  plane.GetMaterial().SetShader("lit");
  SceneObject& sun = world->CreateObject("Sun");
  auto& light = sun.AddComponent<Light>();
  light.LookAlong({0, -1, 0});
  // Renders afresh at each call, so it shows the settings of that moment. In the EXPECT lines the
  // second call runs only when the check has failed.
  auto centre = [&] { return Render().At(kWidth / 2, kHeight / 2); };

  EXPECT_TRUE(Near(centre(), 255, 255, 255)) << centre();
  light.color = Color(1, 0, 0, 1);
  EXPECT_TRUE(Near(centre(), 255, 0, 0)) << centre();
  light.colorTemperature = 3000.0f;
  light.color = Color::White();
  // Kept in a variable so that red and blue are compared within one picture.
  const Picture::Pixel warm = centre();
  EXPECT_GT(warm.r, warm.b + 60) << warm;
  light.colorTemperature = 6500.0f;
  light.LookAlong({0, 1, 0});  // shining up from below: the plane's top stays dark
  EXPECT_TRUE(Near(centre(), 0, 0, 0)) << centre();
  // The light misses the plane's top now, so the probe alone lights it. Linear 0.5 in sRGB is
  // 1.055 * 0.5^(1/2.4) - 0.055, about 0.735, and times 255 that gives the 188 expected below.
  ambient.ambientProbe.AddAmbient({0.0f, 0.0f, 0.5f});  // linear half blue from everywhere
  EXPECT_TRUE(Near(centre(), 0, 0, 188)) << centre();
  // The probe still holds its blue; the intensity alone must take it out of the picture.
  ambient.ambientIntensity = 0.0f;
  EXPECT_TRUE(Near(centre(), 0, 0, 0)) << centre();
}

// A board standing on a lit floor shadows it where the light says, as the drawn objects' settings and the
// renderer's one switch allow; a catcher beside it, over a camera's picture, darkens only under the board's
// shadow.
TEST_F(SceneRenderTest, ABoardsShadowFollowsTheLightAndItsSwitches) {
  AddCamera({0, 6, 0}, {0, 0, 0});
  Drawable& floor = AddDrawable(MeshKind::Plane, {0, 0, 0}, {8, 1, 8}, {1, 1, 1, 1});
  floor.GetMaterial().SetShader("lit");
  Drawable& board = AddDrawable(MeshKind::Box, {0, 0.5f, 0}, {0.1f, 1.0f, 1.0f}, {0.2f, 0.2f, 0.2f, 1});
  board.GetMaterial().SetShader("lit");
  ambient.ambientProbe.AddAmbient(Vec3(0.2f));
  SceneObject& sun = world->CreateObject("Sun");
  auto& light = sun.AddComponent<Light>();
  light.LookAlong({1, -1, 0});  // the shadow falls toward +x
  // 6 m up with a 60 degree lens over 180 rows: a metre is 15.6 pixels.
  const Vec2 shadowSide = world->MainCamera()->WorldToScreenPoint({0.6f, 0, 0});
  const Vec2 litSide = world->MainCamera()->WorldToScreenPoint({-0.6f, 0, 0});
  auto brightness = [&](Vec2 at) { return AtScreen(Render(), at).g; };
  const int lit = brightness(litSide);
  EXPECT_LT(brightness(shadowSide), lit * 3 / 4) << "in the board's shadow";

  pictures->GetSceneRenderer().SetShadows(false);
  EXPECT_NEAR(brightness(shadowSide), lit, 2) << "shadows switched off";
  pictures->GetSceneRenderer().SetShadows(true);
  board.castShadows = false;
  EXPECT_NEAR(brightness(shadowSide), lit, 2) << "a board that casts none";
  board.castShadows = true;
  floor.receiveShadows = false;
  EXPECT_NEAR(brightness(shadowSide), lit, 2) << "a floor that takes none";

  // The catcher: over a transparent clear, only the shadow shows.
  pictures->GetSceneRenderer().SetClearColor({0, 0, 0, 0});
  auto catcher = std::make_shared<Material>("Shadow", "shadow-catcher");
  catcher->SetColor({0, 0, 0, 1});
  catcher->SetTransparent(true);
  floor.SetMaterial(catcher);
  floor.receiveShadows = true;
  Picture picture = Render();
  EXPECT_GT(AtScreen(picture, shadowSide).a, 60) << "the catcher under the shadow";
  EXPECT_EQ(AtScreen(picture, litSide).a, 0) << "the catcher in the light";
  EXPECT_EQ(AtScreen(picture, {10, 10}).a, 0) << "the catcher far from the board";
}

TEST_F(SceneRenderTest, WorldTextAndPicturesDrawOnTheirObjectsButCanvasOnesDoNot) {
  Camera& camera = AddCamera({0, 0, -3}, {0, 0, 0});
  SceneObject& label = world->CreateObject("Label");
  label.SetPosition({-0.8f, 0, 0});
  auto& text = label.AddComponent<Text>();
  text.text = "16.5m";
  text.fontSize = 40.0f;  // 0.4 units tall
  text.color = Color(1, 1, 0, 1);
  SceneObject& pictureObject = world->CreateObject("Picture");
  pictureObject.SetPosition({0.8f, 0, 0});
  pictureObject.SetLocalScale(Vec3(0.5f));
  auto red = Texture::FromRgba(1, 1, {255, 0, 0, 255}, false);
  pictureObject.AddComponent<Image>().sprite = std::make_shared<Sprite>(Sprite::Whole(red));

  // Counts the matching pixels in a square around a screen point; a radius of 20 looks at 41 x 41
  // = 1681 of them. Glyphs need not cover the exact centre, so text is counted and not sampled at
  // one point. The tolerance of 40 lets partly blended pixels count too.
  auto countNear = [](const Picture& p, Vec2 screen, int radius, int r, int g, int b) {
    int n = 0;
    for (int y = -radius; y <= radius; ++y)
      for (int x = -radius; x <= radius; ++x)
        n += Near(p.At(static_cast<int>(screen.x) + x, kHeight - 1 - static_cast<int>(screen.y) + y), r, g, b,
                  40);
    return n;
  };
  // Both points are projected while the objects are still in the world. They are used again after
  // the move to the canvas, to show that nothing is drawn at the old places.
  const Vec2 labelAt(camera.WorldToScreenPoint(label.Position()));
  const Vec2 pictureAt(camera.WorldToScreenPoint(pictureObject.Position()));
  Picture picture = Render();
  EXPECT_GT(countNear(picture, labelAt, 20, 255, 255, 0), 20) << "yellow text around the label's position";
  EXPECT_TRUE(Near(AtScreen(picture, pictureAt), 255, 0, 0)) << AtScreen(picture, pictureAt);

  // Under a canvas they are canvas elements in their panels (here in the lower right corner), not world
  // displays.
  SceneObject& canvas = world->CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  label.SetParent(&canvas);
  pictureObject.SetParent(&canvas);
  // Label and picture get the same rectangle. The picture is then sampled two pixels in from its
  // lower left corner.
  for (SceneObject* o : {&label, &pictureObject}) {
    auto& panel = o->AddComponent<RectPanel>();
    panel.anchoredPosition = {500, -280};
    panel.size = {60, 60};
  }
  picture = Render();
  EXPECT_EQ(countNear(picture, labelAt, 20, 255, 255, 0), 0);
  EXPECT_FALSE(Near(AtScreen(picture, pictureAt), 255, 0, 0)) << AtScreen(picture, pictureAt);
  const Rect corner = pictureObject.GetComponent<RectPanel>()->ScreenRect();
  EXPECT_TRUE(Near(AtScreen(picture, {corner.x + 2, corner.y + 2}), 255, 0, 0))
      << AtScreen(picture, {corner.x + 2, corner.y + 2});
}

// A font the content brought that the text engine refuses is told once, as a drawing problem, whether the
// scene is drawn at the target's size or smaller under the canvases (as the page draws it when its frames are
// slow).
TEST_F(SceneRenderTest, ARefusedContentFontIsToldOnceDrawnScaledOrNot) {
  AddCamera({0, 5, 0}, {0, 0, 0});
  AddDrawable(MeshKind::Plane, {0, 0, 0}, {2, 1, 2}, {0, 1, 0, 1});
  ContentFonts fonts;
  fonts.Add("m0/fonts/broken.ttf", std::make_shared<const std::string>("not a font"));
  world->SetService<ContentFonts>(&fonts);
  auto renderer = Renderer::Create(kWidth, kHeight);
  ASSERT_TRUE(renderer.ok()) << renderer.error();
  GLuint colour = 0, target = 0;
  gl::glGenRenderbuffers(1, &colour);
  gl::glBindRenderbuffer(GL_RENDERBUFFER, colour);
  gl::glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
  gl::glGenFramebuffers(1, &target);
  gl::glBindFramebuffer(GL_FRAMEBUFFER, target);
  gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  const glm::ivec2 size(kWidth, kHeight);
  struct Case {
    const char* name;
    std::function<Result<void>(SceneRenderer&)> draw;
  };
  for (const Case& c :
       {Case{"at the target's size", [&](SceneRenderer& scene) { return scene.Draw(*world, target, size); }},
        Case{"scaled",
             [&](SceneRenderer& scene) { return scene.DrawScaled(*world, target, size, size / 2, 0); }}}) {
    SceneRenderer scene((*renderer)->Core());
    auto first = c.draw(scene);
    ASSERT_FALSE(first.ok()) << c.name;
    EXPECT_NE(first.error().find("m0/fonts/broken.ttf"), std::string::npos)
        << c.name << ": " << first.error();
    auto second = c.draw(scene);
    EXPECT_TRUE(second.ok()) << c.name << ": " << second.error();
  }
  gl::glDeleteFramebuffers(1, &target);
  gl::glDeleteRenderbuffers(1, &colour);
  world->SetService<ContentFonts>(nullptr);
}

// Take numbers the files in order and returns the path it wrote. A name that looks like a path
// must not lead out of the directory, hence the check of the second file's parent.
TEST_F(SceneRenderTest, PicturesAreNumberedFilesInTheDirectory) {
  AddCamera({0, 5, 0}, {0, 0, 0});
  auto first = pictures->Take("intro");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(std::filesystem::path(*first).filename(), "01-intro.png");
  EXPECT_GT(std::filesystem::file_size(*first), 100u);
  auto second = pictures->Take("../../etc/passwd");
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(std::filesystem::path(*second).parent_path(), Directory());
  EXPECT_EQ(pictures->Count(), 2);

  struct Case {
    int number;
    const char* name;
    const char* file;
  };
  // The number has at least two digits and grows when needed, as for 100. Spaces and slashes
  // become dashes, while dots and underscores stay. An empty name becomes "picture", and ".." gets
  // that word in front, which gives "picture.." and then ".png".
  for (const Case& c : {Case{3, "placed", "03-placed.png"}, Case{12, "a b/c", "12-a-b-c.png"},
                        Case{1, "..", "01-picture...png"}, Case{100, "", "100-picture.png"},
                        Case{4, "guide_1.final", "04-guide_1.final.png"}}) {
    EXPECT_EQ(PictureFileName(c.number, c.name), c.file);
  }
  // No directory can be created under /proc, so Create has to report a failed result.
  EXPECT_FALSE(PictureTaker::Create(*world, "/proc/no/such/place").ok());
}

}  // namespace
}  // namespace pw
