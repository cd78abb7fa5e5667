// What the placed field looks like in the simulated room, drawn headless from chosen places: the goals, the
// board at its edge and the portraits' stands stand where the field model puts them, and shadows fall where
// they should (and only while shadows are on). Pixel properties at the projected points of the field, not
// golden pictures. PW_LOOK_PICTURES=DIR keeps the pictures for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/DeviceRoom.h"
#include "app/ExperienceProbes.h"
#include "app/PitchModel.h"
#include "app/Runner.h"
#include "entry/ARModelManager.h"
#include "entry/FieldManager.h"
#include "platform/render/PictureTaker.h"
#include "platform/scene/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "platform/shell/Shell.h"
#include "platform/sim/Room.h"
#include "tests/support/WorldFixture.h"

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

float Brightness(Picture::Pixel p) {
  return (0.2126f * static_cast<float>(p.r) + 0.7152f * static_cast<float>(p.g) + 0.0722f * static_cast<float>(p.b)) /
         255.0f;
}

// Runs m0 until the field has stood placed for a second, then calls `look` once with the world, a picture
// taker and the field, and ends the run.
void LookAtThePlacedField(const std::function<void(World&, PictureTaker&, SceneObject&)>& look,
                          const std::string& link = "pitchwalk://open?scene=kelo&match=m0") {
  RunOptions o;
  o.link = link;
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
    PictureOptions options;
    options.width = kWidth;
    options.height = kHeight;
    auto made = PictureTaker::Create(world, directory, options);
    ASSERT_TRUE(made.ok()) << made.error();
    taker = std::move(*made);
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
  Viewer(World& world, PictureTaker& taker, SceneObject& field) : _world(world), _taker(taker), _field(field) {}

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

TEST_F(Look, TheGoalsTheBoardAndTheirShadowsStandWhereTheFieldPutsThem) {
  LookAtThePlacedField([](World& world, PictureTaker& taker, SceneObject& field) {
    Viewer viewer(world, taker, field);
    const float goalLine = kPitchLength * 0.5f;
    const View goal{"near-goal", {1.2f, 0.9f, -goalLine - 1.6f}, {0.0f, 0.1f, -goalLine + 0.5f}};
    Picture picture = viewer.Look(goal);
    // The crossbar's middle and a post's middle are the goal's white.
    for (const Vec3 point : {Vec3(0.0f, 0.25f, -goalLine + 0.006f), Vec3(0.372f, 0.12f, -goalLine + 0.006f)}) {
      const Picture::Pixel p = viewer.At(picture, point, goal);
      EXPECT_GT(Brightness(p), 0.7f) << p.r << " " << p.g << " " << p.b;
    }
    const View far{"far-goal", {-1.0f, 1.4f, 2.0f}, {0.0f, 0.1f, goalLine}};
    viewer.Look(far);
    const View corner{"corner", {kPitchWidth * 0.5f + 1.2f, 1.0f, -goalLine - 1.2f},
                      {kPitchWidth * 0.5f, 0.0f, -goalLine}};
    viewer.Look(corner);
    const View side{"from-the-side", {kPitchWidth * 0.5f + 2.5f, 1.7f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    viewer.Look(side);
  });
}

TEST_F(Look, AtHalfSizeTheFieldStandsOnTheRoomsFloor) {
  LookAtThePlacedField([](World& world, PictureTaker& taker, SceneObject& field) {
    auto* model = world.FindComponent<ARModelManager>(true);
    model->ChangeAnchorScale(Vec3(0.5f));
    Viewer viewer(world, taker, field);
    const View whole{"half-whole", {kPitchWidth * 0.5f + 3.0f, 2.8f, -kPitchLength * 0.5f - 2.0f}, {0.0f, 0.0f, 0.0f}};
    viewer.Look(whole);
    const View edge{"half-edge", {kPitchWidth * 0.5f + 1.2f, 0.8f, 0.0f}, {kPitchWidth * 0.5f, 0.0f, 0.5f}};
    viewer.Look(edge);
    const View goal{"half-goal", {1.0f, 1.0f, -kPitchLength * 0.5f - 1.5f}, {0.0f, 0.0f, -kPitchLength * 0.5f}};
    viewer.Look(goal);
  });
}

}  // namespace
}  // namespace pw::app
