#include <gtest/gtest.h>

#include "platform/canvas/Canvas.h"
#include "platform/media/Drawable.h"
#include "tests/support/WorldFixture.h"

namespace pw {
namespace {

class CanvasTest : public testing::WorldFixture {
 protected:
  void SetUp() override {
    // At this size the canvas scale is 1, so panel units equal pixels and the screen's centre is
    // (568, 320) in the tests that keep it.
    world->SetScreenSize({1136.0f, 640.0f});
    root = &world->CreateObject("Canvas");
    root->AddComponent<Canvas>();
  }
  // The position is the offset of the panel's centre from its parent's centre, as the sums in the
  // tests below assume.
  SceneObject& Panel(const char* name, Vec2 at, Vec2 size, SceneObject* parent) {
    SceneObject& o = world->CreateObject(name, parent);
    auto& p = o.AddComponent<RectPanel>();
    p.anchoredPosition = at;
    p.size = size;
    return o;
  }
  SceneObject* root = nullptr;
};

TEST_F(CanvasTest, PanelsLayOutFromTheirParentsCentre) {
  SceneObject& outer = Panel("outer", {100, 0}, {400, 300}, root);
  SceneObject& inner = Panel("inner", {0, -50}, {40, 20}, &outer);
  Rect r = inner.GetComponent<RectPanel>()->ScreenRect();
  // Screen centre 568, plus the outer panel's 100, less half the inner width of 40, gives a left
  // edge of 648. The outer panel's own size plays no part.
  EXPECT_FLOAT_EQ(r.x, 568 + 100 - 20);
  EXPECT_FLOAT_EQ(r.y, 320 - 50 - 10);
  world->SetScreenSize({2272.0f, 1280.0f});  // twice the reference height: everything doubles
  r = inner.GetComponent<RectPanel>()->ScreenRect();
  EXPECT_FLOAT_EQ(r.width, 80);
}

// The reference area always fits: a phone held upright scales it by width, so a button at the reference's
// edge stays on the screen.
TEST_F(CanvasTest, TheReferenceAreaFitsLandscapeAndPortraitScreens) {
  SceneObject& corner = Panel("corner", {-488, 280}, {160, 60}, root);  // the top-left button's place
  struct Case {
    Vec2 screen;
    float scale;
  };
  for (const Case& c : {Case{{1280, 720}, 720.0f / 640.0f}, Case{{1136, 900}, 1.0f},
                        Case{{780, 1688}, 780.0f / 1136.0f}, Case{{640, 640}, 640.0f / 1136.0f}}) {
    world->SetScreenSize(c.screen);
    EXPECT_FLOAT_EQ(root->GetComponent<Canvas>()->ScaleFactor(), c.scale) << c.screen.x << "x" << c.screen.y;
    const Rect r = corner.GetComponent<RectPanel>()->ScreenRect();
    EXPECT_GE(r.x, -0.01f) << c.screen.x << "x" << c.screen.y;
    EXPECT_LE(r.y + r.height, c.screen.y + 0.01f) << c.screen.x << "x" << c.screen.y;
  }
}

// Panels pinned to a point of their parent keep to it on every screen: a corner button stays in its corner
// of the safe area, a panel fitted to the width takes the width less its margin (up to its size), and a
// panel that fills its parent is the safe area itself; children lay out in their parent's rectangle.
TEST_F(CanvasTest, PanelsPinnedToTheSafeAreasEdgesAndFittedToItsWidth) {
  SceneObject& screen = Panel("screen", {0, 0}, {0, 0}, root);
  screen.GetComponent<RectPanel>()->fillMargin = {0, 0};
  SceneObject& corner = Panel("corner", {88, -50}, {140, 60}, &screen);
  corner.GetComponent<RectPanel>()->anchor = {0, 1};
  SceneObject& bottom = Panel("bottom", {0, 210}, {680, 220}, &screen);
  bottom.GetComponent<RectPanel>()->anchor = {0.5f, 0};
  bottom.GetComponent<RectPanel>()->fillMargin.x = 24;
  SceneObject& inside = Panel("inside", {50, 0}, {56, 56}, &bottom);
  inside.GetComponent<RectPanel>()->anchor = {0, 0.5f};
  root->GetComponent<Canvas>()->minimumUnitPoints = kReadableUnitPoints;
  struct Case {
    const char* what;
    Vec2 screen;
    float ratio;
    Vec4 insets;        // left, top, right, bottom (pixels)
    float scale;        // pixels a unit
    float bottomWidth;  // pixels
  };
  const Case cases[] = {
      {"the reference screen", {1136, 640}, 1, {0, 0, 0, 0}, 1, 680},
      {"a phone held upright at 3x", {1170, 2532}, 3, {0, 0, 0, 0}, 2.4f, 1170 - 24 * 2.4f},
      {"the same with a notch and a home bar", {1170, 2532}, 3, {0, 141, 0, 102}, 2.4f, 1170 - 24 * 2.4f},
      {"sideways, the notch at the left", {2532, 1170}, 3, {141, 0, 141, 63}, 2.4f, 680 * 2.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world->SetScreenSize(c.screen);
    world->SetScreenPixelRatio(c.ratio);
    world->SetSafeAreaInsets(c.insets);
    EXPECT_FLOAT_EQ(root->GetComponent<Canvas>()->ScaleFactor(), c.scale);
    const Rect area = screen.GetComponent<RectPanel>()->ScreenRect();
    EXPECT_NEAR(area.x, c.insets.x, 0.01f);
    EXPECT_NEAR(area.y, c.insets.w, 0.01f);
    EXPECT_NEAR(area.x + area.width, c.screen.x - c.insets.z, 0.01f);
    EXPECT_NEAR(area.y + area.height, c.screen.y - c.insets.y, 0.01f);
    const Rect r = corner.GetComponent<RectPanel>()->ScreenRect();
    EXPECT_NEAR(r.x, c.insets.x + 18 * c.scale, 0.01f);  // 88 - 140 / 2 from the left edge
    EXPECT_NEAR(r.y + r.height, c.screen.y - c.insets.y - 20 * c.scale, 0.01f);
    const Rect b = bottom.GetComponent<RectPanel>()->ScreenRect();
    EXPECT_NEAR(b.width, c.bottomWidth, 0.01f);
    EXPECT_NEAR(b.y, c.insets.w + 100 * c.scale, 0.01f);
    EXPECT_NEAR(b.x + b.width * 0.5f, c.insets.x + (c.screen.x - c.insets.x - c.insets.z) * 0.5f, 0.01f);
    const Rect in = inside.GetComponent<RectPanel>()->ScreenRect();
    EXPECT_NEAR(in.x, b.x + 22 * c.scale, 0.01f);
    EXPECT_NEAR(in.width, 56 * c.scale, 0.01f);
  }
}

// A canvas with a least unit size is never drawn smaller than that many of the screen's points a unit, however
// far its reference area would have to shrink to fit; without one it fits the reference area as before.
TEST_F(CanvasTest, AUnitIsNoSmallerThanTheLeastReadableSize) {
  Canvas& canvas = *root->GetComponent<Canvas>();
  world->SetScreenSize({1170, 2532});
  world->SetScreenPixelRatio(3);
  EXPECT_FLOAT_EQ(canvas.ScaleFactor(), 1170.0f / 1136.0f);
  canvas.minimumUnitPoints = kReadableUnitPoints;
  EXPECT_FLOAT_EQ(canvas.ScaleFactor(), 2.4f);
  // Text of 20 units is 16 points, a button of 60 units 48.
  EXPECT_FLOAT_EQ(20 * canvas.ScaleFactor() / world->ScreenPixelRatio(), 16);
  world->SetScreenSize({2048, 1536});
  world->SetScreenPixelRatio(2);
  EXPECT_FLOAT_EQ(canvas.ScaleFactor(), 2048.0f / 1136.0f) << "a tablet fits it larger";
}

// Where the visitor asks for less motion, every fade and slide is a fifth as long.
TEST_F(CanvasTest, ReducedMotionShortensTheFadesAndSlides) {
  SceneObject& panel = Panel("panel", {0, 0}, {10, 10}, root);
  auto& group = panel.AddComponent<CanvasGroup>();
  group.alpha = 0.0f;
  world->Tweens().SetDurationScale(0.2f);
  FadeTo(group, 1.0f, 2.5f);
  Step(4);  // 0.4 s
  EXPECT_LT(group.alpha, 1.0f);
  Step(1);
  EXPECT_FLOAT_EQ(group.alpha, 1.0f);
}

TEST_F(CanvasTest, ButtonsAreHitOnlyWhenVisibleAndInteractable) {
  SceneObject& panel = Panel("panel", {0, 0}, {1136, 640}, root);
  auto& group = panel.AddComponent<CanvasGroup>();
  SceneObject& b = Panel("button", {-500, 250}, {100, 100}, &panel);
  auto& button = b.AddComponent<Button>();
  int presses = 0;
  struct Counter {
    int* n;
    void Hit() { ++*n; }
  } counter{&presses};
  button.onClick.Add<&Counter::Hit>(&counter);
  // The button's centre is at 568 - 500 = 68 and 320 + 250 = 570. The next point lies on the panel
  // but outside the button, and a plain panel is not a hit.
  EXPECT_EQ(ButtonAt(*world, {68, 570}), &button);
  EXPECT_EQ(ButtonAt(*world, {568, 320}), nullptr);
  // The group sits on the parent, so this shows that a parent's transparency takes the button out
  // of hit testing too.
  group.alpha = 0.0f;
  EXPECT_EQ(ButtonAt(*world, {68, 570}), nullptr);
  group.alpha = 1.0f;
  button.Press();
  EXPECT_EQ(presses, 1);
  b.SetActive(false);
  // Pressing directly bypasses hit testing, so the unchanged count shows that Press itself ignores
  // an inactive object.
  button.Press();
  EXPECT_EQ(presses, 1);
}

TEST_F(CanvasTest, FadeAndSlideTweens) {
  SceneObject& panel = Panel("panel", {0, 0}, {10, 10}, root);
  auto& group = panel.AddComponent<CanvasGroup>();
  group.alpha = 0.0f;
  FadeTo(group, 1.0f, 0.5f);
  SlideTo(*panel.GetComponent<RectPanel>(), {-1136, 0}, 0.6f);
  // Five steps finish the 0.5 second fade but are only known to bring the 0.6 second slide close
  // to its end; the sixth step must land it exactly on the target.
  Step(5);
  EXPECT_FLOAT_EQ(group.alpha, 1.0f);
  EXPECT_LT(panel.GetComponent<RectPanel>()->anchoredPosition.x, -1000.0f);
  Step();
  EXPECT_FLOAT_EQ(panel.GetComponent<RectPanel>()->anchoredPosition.x, -1136.0f);
  SceneObject& child = world->CreateObject("child", &panel);
  child.AddComponent<CanvasGroup>().alpha = 0.5f;
  group.alpha = 0.5f;
  // Alphas multiply down the hierarchy: 0.5 on the panel times 0.5 on the child gives 0.25.
  EXPECT_FLOAT_EQ(EffectiveAlpha(child), 0.25f);
}

TEST_F(CanvasTest, DrawableCopiesItsSharedMaterialOnFirstAccess) {
  auto shared = std::make_shared<Material>("PlayerMat");
  auto& a = world->CreateObject("a").AddComponent<Drawable>();
  auto& b = world->CreateObject("b").AddComponent<Drawable>();
  a.SetMaterial(shared);
  b.SetMaterial(shared);
  // GetMaterial gives this drawable its own copy before the colour changes. The checks below use
  // CurrentMaterial, which looks without copying, so b can still be seen pointing at the shared
  // one.
  a.GetMaterial().SetColor({1, 0, 0, 1});
  EXPECT_EQ(shared->GetColor(), Color::White());
  EXPECT_EQ(b.CurrentMaterial(), shared.get());
  EXPECT_EQ(a.CurrentMaterial()->GetColor(), Color(1, 0, 0, 1));
  EXPECT_EQ(a.CurrentMaterial()->Name(), "PlayerMat");
}

// A modal canvas that shows keeps every tap from the canvases beneath it, wherever the tap lands; a canvas
// above it, and everything once it is hidden or faded out, takes taps as before.
TEST_F(CanvasTest, AModalCanvasThatShowsTakesTheTapsOfTheCanvasesBeneathIt) {
  auto canvasAt = [&](const char* name, int order) -> SceneObject& {
    SceneObject& o = world->CreateObject(name);
    o.AddComponent<Canvas>().sortOrder = order;
    return o;
  };
  SceneObject& panelCanvas = canvasAt("Panel", 5);
  Button& beneath = Panel("Play", {-300, -200}, {100, 100}, &panelCanvas).AddComponent<Button>();
  Button& onRoot = Panel("OnRoot", {300, -200}, {100, 100}, root).AddComponent<Button>();
  SceneObject& controls = canvasAt("Controls", 30);
  Button& above = Panel("Reset", {-480, 270}, {100, 100}, &controls).AddComponent<Button>();
  SceneObject& message = canvasAt("Message", 20);
  message.GetComponent<Canvas>()->modal = true;
  Panel("Text", {0, 160}, {760, 80}, &message);
  auto& fade = message.AddComponent<CanvasGroup>();

  const Vec2 playPoint{268, 120}, rootPoint{868, 120}, resetPoint{88, 590};
  struct Case {
    const char* name;
    bool shown;
    float alpha;
    bool beneathTaken;
  };
  for (const Case& c : {Case{"shown", true, 1.0f, false}, Case{"hidden", false, 1.0f, true},
                        Case{"faded out", true, 0.0f, true}}) {
    SCOPED_TRACE(c.name);
    message.SetActive(c.shown);
    fade.alpha = c.alpha;
    EXPECT_EQ(ButtonAt(*world, playPoint), c.beneathTaken ? &beneath : nullptr);
    EXPECT_EQ(ButtonAt(*world, rootPoint), c.beneathTaken ? &onRoot : nullptr);
    EXPECT_EQ(ButtonAt(*world, resetPoint), &above);
  }
}

}  // namespace
}  // namespace pw

namespace pw {
namespace {

TEST_F(CanvasTest, TouchThatBeginsOnAButtonPressesIt) {
  SceneObject& b = Panel("button", {0, 0}, {100, 100}, root);
  auto& button = b.AddComponent<Button>();
  root->AddComponent<CanvasInput>();
  int presses = 0;
  struct Counter {
    int* n;
    void Hit() { ++*n; }
  } counter{&presses};
  button.onClick.Add<&Counter::Hit>(&counter);
  // The screen's centre, which is also the button's centre; the button covers 518 to 618 across
  // and 270 to 370 up.
  world->GetInput().TouchDown(0, {568, 320});
  Step();
  Step();  // held: only the frame it began counts
  EXPECT_EQ(presses, 1);
  world->GetInput().TouchUp(0);
  // A different finger, well outside the button, so the count must stay at 1 even though a new
  // touch begins.
  world->GetInput().TouchDown(1, {10, 10});  // elsewhere
  Step(2);
  EXPECT_EQ(presses, 1);
}

}  // namespace
}  // namespace pw
