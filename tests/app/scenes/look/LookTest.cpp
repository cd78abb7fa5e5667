// What the placed field looks like in the simulated room, drawn headless from chosen places: the goals, the
// board at its edge and the portraits' stands stand where the field model puts them, and shadows fall where
// they should (and only while shadows are on). Pixel properties at the projected points of the field, not
// golden pictures. PW_LOOK_PICTURES=DIR keeps the pictures for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/scenes/DeviceRoom.h"
#include "app/scenes/ExperienceProbes.h"
#include "app/scenes/Icons.h"
#include "app/scenes/PitchModel.h"
#include "app/session/Runner.h"
#include "entry/ARModelManager.h"
#include "entry/FieldManager.h"
#include "entry/PlacementPreview.h"
#include "entry/ScaleManager.h"
#include "loaders/PlayerAssetManager.h"
#include "markers/PlayerRenderer.h"
#include "platform/lighting/Light.h"
#include "platform/render/PictureTaker.h"
#include "platform/render/PngWriter.h"
#include "platform/scene/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "platform/shell/Shell.h"
#include "platform/sim/Room.h"
#include "tests/support/WorldFixture.h"
#include "ui/widgets/VideoPlayer.h"

#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace pw::app {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

struct View {
  std::string name;
  Vec3 eye;     // field space
  Vec3 target;  // field space
};

// A picture taker of the look's size, writing into `directory`.
std::unique_ptr<PictureTaker> LookTaker(World& world, const std::string& directory) {
  PictureOptions options;
  options.width = kWidth;
  options.height = kHeight;
  auto made = PictureTaker::Create(world, directory, options);
  EXPECT_TRUE(made.ok()) << made.error();
  return made.ok() ? std::move(*made) : nullptr;
}

float Brightness(Picture::Pixel p) {
  return (0.2126f * static_cast<float>(p.r) + 0.7152f * static_cast<float>(p.g) +
          0.0722f * static_cast<float>(p.b)) /
         255.0f;
}

// Runs m0 until the field has stood placed for a second, then calls `look` once with the world, a picture
// taker and the field, and ends the run.
void LookAtThePlacedField(const std::function<void(World&, PictureTaker&, SceneObject&)>& look,
                          const std::string& link = "pitchwalk://open?scene=kelo&match=m0",
                          const std::string& light = "default") {
  RunOptions o;
  o.link = link;
  o.light = light;
  o.seconds = 30;
  double placedAt = -1.0;
  bool looked = false;
  std::unique_ptr<PictureTaker> taker;
  const char* keep = std::getenv("PW_LOOK_PICTURES");
  const std::string directory =
      keep != nullptr ? std::string(keep)
                      : (std::filesystem::path(::testing::TempDir()) / "pw_look_pictures").string();
  o.onFrame = [&](World& world) {
    if (looked || !FieldPlaced(world)) return;
    if (placedAt < 0.0) placedAt = world.Time();
    if (world.Time() - placedAt < 1.0) return;
    looked = true;
    taker = LookTaker(world, directory);
    ASSERT_NE(taker, nullptr);
    taker->SetRoom(DescribeRoom(sim::Room::Default()));
    auto* model = world.FindComponent<ARModelManager>(true);
    ASSERT_NE(model, nullptr);
    SceneObject* field = model->_fieldManager->_field.Get();
    ASSERT_NE(field, nullptr);
    const Vec2 screen = world.ScreenSize();
    world.SetScreenSize({kWidth, kHeight});
    look(world, *taker, *field);
    world.SetScreenSize(screen);
    taker.reset();
    world.GetShell().Quit();
  };
  std::ostringstream out;
  RunHeadless(o, out);
  EXPECT_TRUE(looked) << "the field was never placed";
  if (keep == nullptr) std::filesystem::remove_all(directory);
}

// Puts the main camera at a view of the field, takes the picture and gives the camera back.
class Viewer {
 public:
  Viewer(World& world, PictureTaker& taker, SceneObject& field)
      : _world(world), _taker(taker), _field(field) {}

  Picture Look(const View& view) {
    SceneObject& camera = _world.MainCamera()->Object();
    const Vec3 position = camera.Position();
    const Quat rotation = camera.Rotation();
    camera.SetPosition(_field.TransformPoint(view.eye));
    camera.LookAt(_field.TransformPoint(view.target));
    _camera = camera.LocalToWorld();
    auto picture = _taker.Render();
    if (std::getenv("PW_LOOK_PICTURES") != nullptr) (void)_taker.Take(view.name);
    camera.SetPositionAndRotation(position, rotation);
    EXPECT_TRUE(picture.ok()) << picture.error();
    return picture.ok() ? std::move(*picture) : Picture{};
  }

  // The picture's pixel where a field-space point is seen in the last look (screen y up to rows down).
  Picture::Pixel At(const Picture& picture, Vec3 fieldPoint, const View& view) {
    SceneObject& camera = _world.MainCamera()->Object();
    const Vec3 position = camera.Position();
    const Quat rotation = camera.Rotation();
    camera.SetPosition(_field.TransformPoint(view.eye));
    camera.LookAt(_field.TransformPoint(view.target));
    const Vec3 screen = _world.MainCamera()->WorldToScreenPoint(_field.TransformPoint(fieldPoint));
    camera.SetPositionAndRotation(position, rotation);
    const int x = static_cast<int>(screen.x);
    const int y = kHeight - 1 - static_cast<int>(screen.y);
    EXPECT_TRUE(screen.z > 0.0f && x >= 0 && y >= 0 && x < kWidth && y < kHeight)
        << "point off the picture " << view.name;
    return picture.At(std::clamp(x, 0, kWidth - 1), std::clamp(y, 0, kHeight - 1));
  }

  SceneRenderer& Renderer() { return _taker.GetSceneRenderer(); }

 private:
  World& _world;
  PictureTaker& _taker;
  SceneObject& _field;
  Mat4 _camera{1.0f};
};

class Look : public testing::ChannelsFixture {};

// Where a world point's shadow falls on the floor (y = floorY), the light travelling along `direction`.
Vec3 ShadowOnFloor(Vec3 point, Vec3 direction, float floorY) {
  const float t = (floorY - point.y) / direction.y;
  return point + direction * t;
}

// Field space of a world point.
Vec3 InField(const SceneObject& field, Vec3 world) {
  return field.InverseTransformPoint(world);
}

TEST_F(Look, TheGoalsTheFlagsAndTheBoardStandWhereTheFieldPutsThem) {
  LookAtThePlacedField([](World& world, PictureTaker& taker, SceneObject& field) {
    Viewer viewer(world, taker, field);
    const float goalLine = kPitchLength * 0.5f;
    const View goal{"near-goal", {1.2f, 0.9f, -goalLine - 1.6f}, {0.0f, 0.1f, -goalLine + 0.5f}};
    Picture picture = viewer.Look(goal);
    // The crossbar's middle and a post's middle are the goal's white.
    for (const Vec3 point :
         {Vec3(0.0f, 0.25f, -goalLine + 0.006f), Vec3(0.372f, 0.12f, -goalLine + 0.006f)}) {
      const Picture::Pixel p = viewer.At(picture, point, goal);
      EXPECT_GT(Brightness(p), 0.7f) << p.r << " " << p.g << " " << p.b;
    }
    const float edgeX = kPitchWidth * 0.5f + kRunOff;
    const View corner{
        "corner", {edgeX + 0.8f, 0.5f, -goalLine - 0.9f}, {kPitchWidth * 0.5f, 0.05f, -goalLine}};
    picture = viewer.Look(corner);
    // The corner flag's cloth is its yellow; the board at the run-off's edge is its dark blue.
    const Picture::Pixel flag =
        viewer.At(picture, {kPitchWidth * 0.5f + 0.02f, 0.133f, -goalLine + 0.005f}, corner);
    EXPECT_GT(flag.r, flag.b + 80) << flag.r << " " << flag.g << " " << flag.b;
    const Picture::Pixel board = viewer.At(picture, {edgeX - 0.006f, 0.02f, -goalLine + 1.0f}, corner);
    EXPECT_GT(board.b, board.g) << board.r << " " << board.g << " " << board.b;
    EXPECT_LT(Brightness(board), 0.3f) << board.r << " " << board.g << " " << board.b;
    viewer.Look({"far-goal", {-1.0f, 1.4f, 2.0f}, {0.0f, 0.1f, goalLine}});
    viewer.Look({"from-the-side", {kPitchWidth * 0.5f + 2.5f, 1.7f, 0.0f}, {0.0f, 0.0f, 0.0f}});
  });
}

// A portrait's board shadows the pitch under the light, by a measured amount, and not with shadows off; its
// stand meets the pitch. The shadow falls where the light estimate's direction sends it: the room's light
// from above, or the window's, low and from the side.
TEST_F(Look, APortraitsBoardShadowsThePitchOnlyWhileShadowsAreOn) {
  for (const char* preset : {"default", "window"}) {
    SCOPED_TRACE(preset);
    LookAtThePlacedField(
        [preset](World& world, PictureTaker& taker, SceneObject& field) {
          auto* players = world.FindComponent<PlayerAssetManager>(true);
          ASSERT_NE(players, nullptr);
          ASSERT_FALSE(players->PlacedPortraits().empty());
          // The portrait nearest the centre spot, away from the goals and their nets.
          SceneObject* nearest = nullptr;
          for (const auto& placed : players->PlacedPortraits())
            if (PlayerRenderer* r = placed.Get();
                r && (!nearest ||
                      glm::length(r->Object().LocalPosition()) < glm::length(nearest->LocalPosition())))
              nearest = &r->Object();
          ASSERT_NE(nearest, nullptr);
          SceneObject& portrait = *nearest;
          const Light* light = world.FindComponent<Light>();
          ASSERT_NE(light, nullptr);
          const Vec3 direction = glm::normalize(light->Direction());
          if (std::string(preset) == "window") {
            EXPECT_LT(-direction.y, 0.6f) << "the window's light comes in low: the estimate turned the light";
          }
          // The board's middle, 0.42 up, and its shadow on the pitch.
          const Vec3 boardMiddle = portrait.TransformPoint({0.0f, 0.42f, 0.0f});
          const Vec3 shadow = InField(field, ShadowOnFloor(boardMiddle, direction, field.Position().y));
          // Seen from across the light's way, where the board hides none of its shadow.
          const Vec3 across =
              glm::normalize(glm::cross(kWorldUp, InField(field, field.Position() + direction) - Vec3(0.0f)));
          const Vec3 away = glm::normalize(Vec3(InField(field, field.Position() + direction).x, 0.0f,
                                                InField(field, field.Position() + direction).z));
          const Vec3 beside = shadow - away * 0.8f;  // on the light's side of the board: lit
          Viewer viewer(world, taker, field);
          const View above{"portrait-shadow", shadow + across * 1.2f + Vec3(0.0f, 1.4f, 0.0f), shadow};
          Picture on = viewer.Look(above);
          viewer.Renderer().SetShadows(false);
          Picture off = viewer.Look({"portrait-no-shadow", above.eye, above.target});
          viewer.Renderer().SetShadows(true);
          const float shaded = Brightness(viewer.At(on, shadow, above));
          const float unshaded = Brightness(viewer.At(off, shadow, above));
          SCOPED_TRACE(::testing::Message() << "shadow at " << shadow.x << ", " << shadow.z << ": " << shaded
                                            << " against " << unshaded);
          EXPECT_LT(shaded, unshaded * 0.8f) << "the shadow darkens the pitch by a fifth at least";
          EXPECT_GT(shaded, unshaded * 0.3f) << "the ambient light still reaches it";
          EXPECT_NEAR(Brightness(viewer.At(on, beside, above)), Brightness(viewer.At(off, beside, above)),
                      0.02f)
              << "beside the shadow the pitch is as it was";
          // The stand: the metal's grey where the portrait meets the pitch, just behind the board.
          const Vec3 foot = InField(field, portrait.TransformPoint({0.0f, 0.1f, 0.037f}));
          const View low{"portrait-stand", foot + Vec3(0.0f, 0.25f, 0.9f), foot};
          const Picture::Pixel stand = viewer.At(viewer.Look(low), foot, low);
          EXPECT_LT(std::abs(stand.r - stand.b), 30) << stand.r << " " << stand.g << " " << stand.b;
          EXPECT_LT(stand.g, stand.r + 40) << "not the pitch's green";
        },
        "pitchwalk://open?scene=kelo&match=m0", preset);
  }
}

TEST_F(Look, AtHalfSizeTheFieldStandsOnTheRoomsFloorWithItsContactShadow) {
  LookAtThePlacedField([](World& world, PictureTaker& taker, SceneObject& field) {
    auto* model = world.FindComponent<ARModelManager>(true);
    model->ChangeAnchorScale(Vec3(0.5f));
    Viewer viewer(world, taker, field);
    viewer.Look(
        {"half-whole", {kPitchWidth * 0.5f + 3.0f, 2.8f, -kPitchLength * 0.5f - 2.0f}, {0.0f, 0.0f, 0.0f}});
    // Beside the board the room's floor is darker than further out: the field's contact shadow.
    const float edgeX = kPitchWidth * 0.5f + kRunOff;
    const View edge{"half-edge", {edgeX + 1.2f, 0.8f, 0.5f}, {edgeX, 0.0f, 0.5f}};
    Picture picture = viewer.Look(edge);
    const float near = Brightness(viewer.At(picture, {edgeX + 0.06f, 0.0f, 0.5f}, edge));
    const float far = Brightness(viewer.At(picture, {edgeX + 0.8f, 0.0f, 0.5f}, edge));
    EXPECT_LT(near, far * 0.85f) << near << " vs " << far;
    viewer.Look({"half-goal", {1.0f, 1.0f, -kPitchLength * 0.5f - 1.5f}, {0.0f, 0.0f, -kPitchLength * 0.5f}});
  });
}

// The light estimate lights the field: the evening's dim, warm light darkens the pitch and warms it, the
// window's light warms it, against the default's daylight (the same place, away from every shadow).
TEST_F(Look, TheLightEstimateDarkensAndTintsThePitch) {
  std::map<std::string, Picture::Pixel> pitch;
  for (const char* light : {"default", "window", "evening"}) {
    LookAtThePlacedField(
        [&](World& world, PictureTaker& taker, SceneObject& field) {
          Viewer viewer(world, taker, field);
          const Vec3 spot{0.0f, 0.0f, 0.0f};  // the centre spot
          const View above{std::string("light-") + light, {0.3f, 2.0f, -1.0f}, spot};
          Picture picture = viewer.Look(above);
          pitch[light] = viewer.At(picture, spot + Vec3(0.6f, 0.0f, 0.0f), above);
        },
        "pitchwalk://open?scene=kelo&match=m0", light);
  }
  const auto& daylight = pitch["default"];
  const auto& window = pitch["window"];
  const auto& evening = pitch["evening"];
  EXPECT_LT(Brightness(evening), Brightness(daylight) * 0.5f) << "a dim room";
  auto warmth = [](Picture::Pixel p) { return static_cast<float>(p.r + 1) / static_cast<float>(p.b + 1); };
  EXPECT_GT(warmth(evening), warmth(daylight) * 1.3f) << "warm light";
  EXPECT_GT(warmth(window), warmth(daylight) * 1.1f) << "the window's warm light";
}

// Before the placement, the preview's outline lies on the floor where the tap would put the field, the
// field's size at 1:1 and half of it at 1:2.
TEST_F(Look, ThePreviewsOutlineHasTheFieldsSizeAtFullAndHalfSize) {
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=m0";
  o.seconds = 30;
  bool looked = false;
  const char* keep = std::getenv("PW_LOOK_PICTURES");
  const std::string directory =
      keep != nullptr ? std::string(keep)
                      : (std::filesystem::path(::testing::TempDir()) / "pw_look_preview").string();
  o.onFrame = [&](World& world) {
    auto* preview = world.FindComponent<PlacementPreview>();
    SceneObject* footprint = preview ? preview->_footprint.Get() : nullptr;
    if (looked || !footprint || !footprint->ActiveSelf()) return;
    looked = true;
    auto taker = LookTaker(world, directory);
    ASSERT_NE(taker, nullptr);
    // Seen from far above the room, on the dark of no room at all, without the hint's picture (on a screen
    // this small it stands over the middle, where the outline's sides are read).
    taker->GetSceneRenderer().SetDrawRoom(false);
    auto* hint = world.FindComponent<VideoPlayer>();
    if (hint) hint->Object().SetActive(false);
    const Vec2 screen = world.ScreenSize();
    world.SetScreenSize({kWidth, kHeight});
    SceneObject& camera = world.MainCamera()->Object();
    const Vec3 position = camera.Position();
    const Quat rotation = camera.Rotation();
    for (const float scale : {1.0f, 0.5f}) {
      SCOPED_TRACE("at " + std::to_string(scale));
      preview->_scaleManager->_currentScaleFactor = scale;
      preview->OnFrame();
      // From high above the outline's middle, everything in view.
      const Vec3 middle = footprint->TransformPoint({0.0f, 0.0f, 0.0f});
      camera.SetPosition(middle + Vec3(0.0f, 9.0f * scale + 2.0f, 0.0f));
      camera.LookAt(middle, footprint->Rotation() * kForward);
      auto picture = taker->Render();
      ASSERT_TRUE(picture.ok()) << picture.error();
      if (keep != nullptr) (void)taker->Take("preview-" + std::to_string(scale));
      auto at = [&](Vec3 local) {
        const Vec3 p = world.MainCamera()->WorldToScreenPoint(footprint->TransformPoint(local));
        return Brightness(picture->At(static_cast<int>(p.x), kHeight - 1 - static_cast<int>(p.y)));
      };
      const float hx = kPitchWidth * 0.5f - 0.015f, hz = kPitchLength * 0.5f - 0.015f;
      for (const Vec3 onLine :
           {Vec3(hx, 0.0f, 0.0f), Vec3(-hx, 0.0f, 0.0f), Vec3(0.0f, 0.0f, hz), Vec3(0.0f, 0.0f, -hz)}) {
        const Vec3 outside = onLine * 1.12f;
        EXPECT_GT(at(onLine), at(outside) + 0.08f) << "the line at " << onLine.x << ", " << onLine.z;
      }
    }
    preview->_scaleManager->_currentScaleFactor = 1.0f;
    if (hint) hint->Object().SetActive(true);
    camera.SetPositionAndRotation(position, rotation);
    world.SetScreenSize(screen);
    world.GetShell().Quit();
  };
  std::ostringstream out;
  RunHeadless(o, out);
  EXPECT_TRUE(looked) << "the preview never showed";
  if (keep == nullptr) std::filesystem::remove_all(directory);
}

// The onboarding hint: drawn frames with no magenta in them (the look of a missing picture), a phone that
// moves from frame to frame, and the ring on the floor in the loop's second half only.
TEST_F(Look, TheOnboardingHintIsADrawnLoopWithNoMagenta) {
  const auto& frames = OnboardingHintFrames();
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kOnboardingHintFrames));
  const char* keep = std::getenv("PW_LOOK_PICTURES");
  auto ringPixels = [](const Texture& frame) {
    // Bright, neutral pixels in the floor's lower half, where the ring lies.
    int bright = 0;
    for (int y = 0; y < frame.Height() / 3; ++y)
      for (int x = 0; x < frame.Width(); ++x) {
        const Color c = frame.GetPixel(x, y);
        bright += c.r > 0.9f && c.g > 0.9f && c.b > 0.9f && c.a > 0.9f;
      }
    return bright;
  };
  int changed = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Texture& frame = *frames[i];
    int magenta = 0;
    for (int y = 0; y < frame.Height(); ++y)
      for (int x = 0; x < frame.Width(); ++x) {
        const Color c = frame.GetPixel(x, y);
        magenta += c.a > 0.2f && c.r > 0.5f && c.b > 0.5f && c.g < 0.6f * std::min(c.r, c.b);
      }
    EXPECT_EQ(magenta, 0) << "frame " << i;
    if (i > 0) changed += frame.GetPixels() != frames[i - 1]->GetPixels();
    const bool late = i >= frames.size() * 2 / 3;
    const bool early = i < frames.size() / 3;
    if (late) {
      EXPECT_GT(ringPixels(frame), 50) << "the ring shows in frame " << i;
    }
    if (early) {
      EXPECT_EQ(ringPixels(frame), 0) << "no ring yet in frame " << i;
    }
    if (keep != nullptr) {
      std::vector<std::uint8_t> rgba;
      for (int y = frame.Height() - 1; y >= 0; --y)
        for (int x = 0; x < frame.Width(); ++x) {
          const Color c = frame.GetPixel(x, y);
          for (float v : {c.r, c.g, c.b, c.a})
            rgba.push_back(static_cast<std::uint8_t>(std::lround(v * 255.0f)));
        }
      (void)WritePng(std::string(keep) + "/hint-" + std::to_string(i) + ".png", frame.Width(), frame.Height(),
                     rgba);
    }
  }
  EXPECT_GE(changed, static_cast<int>(frames.size()) / 2) << "the hint moves";
}

// In the placed scene's onboarding screen the hint plays, as drawn: its image is not tinted once the video
// is ready, and it shows another frame a while later.
TEST_F(Look, TheOnboardingScreenPlaysTheHintAsDrawn) {
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=m0";
  o.seconds = 30;
  std::vector<const Texture*> shown;
  bool tinted = false;
  o.onFrame = [&](World& world) {
    auto* player = world.FindComponent<VideoPlayer>();
    auto* image = player ? player->targetImage.Get() : nullptr;
    if (!image || !player->IsPlaying()) return;
    tinted = tinted || !(image->color == Color::White());
    if (shown.empty() || shown.back() != image->texture.get()) shown.push_back(image->texture.get());
    if (shown.size() > 3) world.GetShell().Quit();
  };
  std::ostringstream out;
  RunHeadless(o, out);
  EXPECT_FALSE(tinted);
  EXPECT_GT(shown.size(), 3u) << "the hint's frames follow one another";
}

}  // namespace
}  // namespace pw::app
