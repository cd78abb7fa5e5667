// The viewer's window under a virtual X server (Xvfb) that the test starts on a free display of its own.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/media/Drawable.h"
#include "platform/render/HeadlessContext.h"
#include "platform/render/Window.h"
#include "platform/scene/Camera.h"
#include "tests/support/WorldFixture.h"
#include "tests/support/Xvfb.h"

// SDL's D-Bus connection leaves one buffer inside libdbus that no call frees (not ours to fix); the leak
// checker of the sanitizer build is told to pass over it.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  // Leak suppressions have the form type:pattern, one to a line; this one matches leaks with the
  // library's name in their stack.
  return "leak:libdbus-1.so\n";
}

namespace pw {
namespace {

// SDL unloads the GL libraries when it quits, and with them Mesa's driver, whose few allocations of its own
// then read as leaks to the sanitizer build's leak checker. A headless context made first loads the driver
// through the drawing core, which keeps it for the process (the context itself goes at once, so that SDL's
// can be made current), as every other drawing test of the binary does; so a case run on its own ends as it
// does among the others.
void KeepTheDriverLoaded() {
  (void)HeadlessContext::Create();
}

using testing::FindXvfb;
using testing::VirtualDisplay;

class WindowTest : public testing::WorldFixture {
 protected:
  static void SetUpTestSuite() {
    KeepTheDriverLoaded();
    display = new VirtualDisplay();
    skipReason = display->Start();
    if (!skipReason.empty()) return;
    setenv("DISPLAY", display->Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  static void TearDownTestSuite() {
    delete display;
    display = nullptr;
  }
  void SetUp() override {
    if (!skipReason.empty()) {
      if (FindXvfb().empty()) GTEST_SKIP() << skipReason;
      FAIL() << skipReason;
    }
    WindowOptions options;
    options.width = 320;
    options.height = 200;
    options.vsync = false;
    auto opened = Window::Open(*world, options);
    ASSERT_TRUE(opened.ok()) << opened.error();
    window = std::move(*opened);
    window->GetSceneRenderer().SetDrawRoom(false);
  }
  void TearDown() override { window.reset(); }

  // A camera 5 m above the origin looking down, and under it a 2 m plane of this colour: its drawn object.
  Drawable& PlaneUnderTheCamera(Color color) {
    SceneObject& camera = world->CreateObject("Camera");
    camera.SetTag("MainCamera");
    camera.SetPosition({0, 5, 0});
    camera.LookAt(Vec3(0), {0, 0, 1});
    camera.AddComponent<Camera>();
    SceneObject& plane = world->CreateObject("Plane");
    plane.SetLocalScale({2, 1, 2});
    auto& drawn = plane.AddComponent<Drawable>();
    drawn.mesh = MeshKind::Plane;
    drawn.GetMaterial().SetColor(color);
    return drawn;
  }

  static inline VirtualDisplay* display = nullptr;
  static inline std::string skipReason;
  std::unique_ptr<Window> window;
};

TEST_F(WindowTest, DrawsTheWorldIntoTheWindow) {
  EXPECT_EQ(world->ScreenSize(), Vec2(window->DrawableSize()));
  PlaneUnderTheCamera({1, 0, 1, 1});

  auto result = window->Draw();
  ASSERT_TRUE(result.ok()) << result.error();
  const Picture picture = window->ReadPixels();
  const glm::ivec2 size = window->DrawableSize();
  ASSERT_EQ(picture.width, size.x);
  const Picture::Pixel centre = picture.At(size.x / 2, size.y / 2);
  EXPECT_NEAR(centre.r, 255, 3) << window->GlDescription();
  EXPECT_NEAR(centre.g, 0, 3);
  EXPECT_NEAR(centre.b, 255, 3);
  EXPECT_FALSE(picture.At(1, 1).r == 255 && picture.At(1, 1).g == 0) << "the corner is background";
  window->Present();
}

// The window's picture is multisampled where GL offers it (every GL ES 3.0 does): a tilted edge has pixels
// between its two sides' colours; asked for none, it has none.
TEST_F(WindowTest, EdgesAreSmoothInAMultisampledWindow) {
  PlaneUnderTheCamera({1, 1, 1, 1}).Object().SetLocalRotation(AngleAxis(20.0f, kWorldUp));
  window->GetSceneRenderer().SetClearColor({0, 0, 0, 1});
  auto between = [&](Window& w) {
    EXPECT_TRUE(w.Draw().ok());
    const Picture picture = w.ReadPixels();
    int count = 0;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) count += picture.At(x, y).g > 30 && picture.At(x, y).g < 225;
    return count;
  };
  EXPECT_GT(between(*window), 100) << window->GlDescription();
  EXPECT_GT(window->Samples(), 1);
  window.reset();
  WindowOptions options;
  options.width = 320;
  options.height = 200;
  options.vsync = false;
  options.samples = 1;
  auto single = Window::Open(*world, options);
  ASSERT_TRUE(single.ok()) << single.error();
  (*single)->GetSceneRenderer().SetDrawRoom(false);
  (*single)->GetSceneRenderer().SetClearColor({0, 0, 0, 1});
  EXPECT_EQ((*single)->Samples(), 1);
  EXPECT_LT(between(**single), 20);
}

TEST_F(WindowTest, EventsReachTheInputWithTheClickAsATouchFromTheBottomLeft) {
  const glm::ivec2 size = window->DrawableSize();
  const float scale = static_cast<float>(size.y) / 200.0f;  // drawable pixels per window point
  // SDL counts y down from the top in window points, the input counts up from the bottom in
  // drawable pixels. In the window 200 points high, (30, 50) becomes (30, 150) at scale 1 and (60,
  // 300) at scale 2.
  const Vec2 clickAt{30 * scale, static_cast<float>(size.y) - 50 * scale};
  // The X pointer goes where the click will be, so that its own motion events agree with the click.
  SDL_WarpMouseInWindow(SDL_GetWindowFromID(window->SdlWindowId()), 30, 50);
  bool arrived = false;
  // The X server reports the move in its own time, so the loop pumps and steps until the input
  // shows it. The bound turns a lost event into a failure instead of a hang.
  for (int i = 0; i < 100000 && !arrived; ++i) {
    window->PumpEvents();
    world->Step(0.02f);
    arrived = glm::distance(world->GetInput().MousePosition(), clickAt) < 0.5f;
  }
  ASSERT_TRUE(arrived) << "the pointer never reported its move";
  // SDL_PushEvent copies the event into its queue, so the local copy may go. The ASSERT leaves
  // only the lambda; the test itself goes on.
  auto push = [](SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); };
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_W;
  push(key);
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.x = 30;
  click.button.y = 50;
  push(click);
  SDL_Event right = click;
  right.button.button = SDL_BUTTON_RIGHT;
  push(right);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 2;
  wheel.wheel.preciseY = 2.0f;
  push(wheel);
  // PumpEvents returns true as long as nobody asked to close. The step after it starts the frame
  // in which the input shows the queued events.
  ASSERT_TRUE(window->PumpEvents());
  world->Step(0.02f);

  const Input& input = world->GetInput();
  EXPECT_TRUE(input.GetKey(Key::W));
  EXPECT_TRUE(input.GetMouseButtonDown(0));
  // Button 1 is the right one here, whereas SDL counts left, middle and right as 1, 2 and 3.
  EXPECT_TRUE(input.GetMouseButton(1));
  // Two notches of the wheel give 0.2, so each counts 0.1.
  EXPECT_NEAR(input.GetAxis("Mouse ScrollWheel"), 0.2f, 1e-5f);
  // Two buttons went down at the same place but there is one touch: the right button makes none.
  ASSERT_EQ(input.TouchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
  EXPECT_NEAR(input.GetTouch(0).position.x, clickAt.x, 1.0f);
  EXPECT_NEAR(input.GetTouch(0).position.y, clickAt.y, 1.0f);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  EXPECT_FALSE(window->PumpEvents());
  EXPECT_TRUE(window->CloseRequested());
}

// Quits after a number of frames, as the close button would.
class QuitAfter : public Component {
 public:
  int frames = 0;
  void OnFrame() override {
    // Compares for equality after counting up, so Quit is called once, in frame number `frames`.
    // Left at 0, it would not quit at all.
    if (++seen == frames) GetWorld().GetShell().Quit();
  }
  int seen = 0;
};

TEST_F(WindowTest, TheLoopStepsAndDrawsUntilTheShellQuits) {
  world->CreateObject("Quitter").AddComponent<QuitAfter>().frames = 3;
  RunWindowOptions options;
  options.audio = false;
  // Ends the loop if Quit has no effect; the test would then fail with 100 frames instead of 3.
  options.maxFrames = 100;
  const RunWindowReport report = RunWindow(*world, *window, options);
  // The frame in which Quit is called still counts, and the world has been stepped once for each
  // reported frame.
  EXPECT_EQ(report.frames, 3);
  EXPECT_EQ(world->Frame(), 3u);
  EXPECT_EQ(report.drawProblem, "");
}

}  // namespace
}  // namespace pw
