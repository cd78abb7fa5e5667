// Colliders on scene objects: fixed steps, trigger delivery to both objects, leaving volumes, rays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/Camera.h"
#include "tests/support/WorldFixture.h"

namespace pw {
namespace {

struct Recorder : Component {
  std::vector<std::string>* out = nullptr;
  std::string name;
  Recorder(std::vector<std::string>* o, std::string n) : out(o), name(std::move(n)) {}
  void Note(const char* what, Collider& other) { out->push_back(name + " " + what + " " + other.Object().Name()); }
  void OnTriggerEntered(Collider& other) override { Note("enter", other); }
  void OnTriggerStayed(Collider& other) override { Note("stay", other); }
  void OnTriggerExited(Collider& other) override { Note("exit", other); }
};

class PhysicsSystemTest : public testing::WorldFixture {
 protected:
  PhysicsSystemTest() : physics(std::make_unique<PhysicsSystem>(*world)) {}
  ~PhysicsSystemTest() override { physics.reset(); }

  SceneObject& Trigger(const std::string& name, Vec3 at, float size = 1.0f) {
    SceneObject& o = world->CreateObject(name);
    o.SetPosition(at);
    auto& box = o.AddComponent<BoxCollider>();
    box.size = Vec3(size);
    box.isTrigger = true;
    o.AddComponent<Recorder>(&calls, name);
    return o;
  }
  SceneObject& User(Vec3 at) {
    SceneObject& o = world->CreateObject("user");
    o.SetPosition(at);
    o.AddComponent<KinematicBody>();
    auto& sphere = o.AddComponent<SphereCollider>();
    sphere.radius = 0.25f;
    sphere.isTrigger = true;
    o.AddComponent<Recorder>(&calls, "user");
    return o;
  }

  std::vector<std::string> calls;
  std::unique_ptr<PhysicsSystem> physics;
};

TEST_F(PhysicsSystemTest, EnterStayExitReachEveryComponentOnBothObjects) {
  SceneObject& hotspot = Trigger("hotspot", {0, 0, 0});
  hotspot.SetTag("Hotspot");
  std::vector<std::string> second;
  hotspot.AddComponent<Recorder>(&second, "panel");
  SceneObject& user = User({3, 0, 0});
  Step(1, 0.02f);
  EXPECT_TRUE(calls.empty());
  user.SetPosition({0.5f, 0, 0});
  Step(1, 0.02f);
  EXPECT_EQ(calls, (std::vector<std::string>{"hotspot enter user", "user enter hotspot"}));
  EXPECT_EQ(second, (std::vector<std::string>{"panel enter user"}));
  calls.clear();
  Step(1, 0.02f);
  EXPECT_EQ(calls, (std::vector<std::string>{"hotspot stay user", "user stay hotspot"}));
  calls.clear();
  user.SetPosition({3, 0, 0});
  Step(1, 0.02f);
  EXPECT_EQ(calls, (std::vector<std::string>{"hotspot exit user", "user exit hotspot"}));
  // The argument is the other side's collider, whose tag the receiver reads.
  struct TagReader : Component {
    std::string seen;
    void OnTriggerEntered(Collider& other) override { seen = other.Tag(); }
  };
  auto& reader = user.AddComponent<TagReader>();
  user.SetPosition({0, 0, 0});
  Step(1, 0.02f);
  EXPECT_EQ(reader.seen, "Hotspot");
}

TEST_F(PhysicsSystemTest, VolumesThatStandStillNeverPair) {
  Trigger("a", {0, 0, 0});
  Trigger("b", {0.2f, 0, 0});
  Step(5, 0.02f);
  EXPECT_TRUE(calls.empty());
}

TEST_F(PhysicsSystemTest, StepsRunAtFiftyHertzFromAnAccumulator) {
  Step(1, 0.1f);
  EXPECT_EQ(physics->StepCount(), 5u);
  Step(1, 0.01f);
  EXPECT_EQ(physics->StepCount(), 5u);
  Step(1, 0.011f);
  EXPECT_EQ(physics->StepCount(), 6u);
}

TEST_F(PhysicsSystemTest, HiddenOrDestroyedVolumesLeaveWithExitsDelivered) {
  SceneObject& guide = Trigger("guide", {0, 0, 0});
  SceneObject& other = Trigger("final", {0, 0, 5});
  SceneObject& user = User({0, 0, 0});
  Step(1, 0.02f);
  calls.clear();
  guide.SetActive(false);  // exits at once, to both sides, while the hidden one still exists
  EXPECT_EQ(calls, (std::vector<std::string>{"user exit guide", "guide exit user"}));
  calls.clear();
  Step(3, 0.02f);
  EXPECT_TRUE(calls.empty());  // nothing more, not even the core's late exit
  guide.SetActive(true);
  Step(1, 0.02f);
  EXPECT_EQ(calls, (std::vector<std::string>{"guide enter user", "user enter guide"}));

  user.SetPosition({0, 0, 5});
  Step(1, 0.02f);
  calls.clear();
  world->Destroy(other);
  Step(1, 0.02f);  // this frame's step still sees it; the end-of-frame flush disables it, and the exits go out
  EXPECT_EQ(calls, (std::vector<std::string>{"final stay user", "user stay final", "user exit final",
                                             "final exit user"}));
  calls.clear();
  Step(2, 0.02f);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(physics->ColliderCount(), 2u);
}

TEST_F(PhysicsSystemTest, HandlerThatHidesTheOtherSideEndsThePairOnce) {
  struct Hider : Component {
    void OnTriggerEntered(Collider& other) override { other.Object().SetActive(false); }
  };
  SceneObject& card = Trigger("card", {0, 0, 0});
  card.AddComponent<Hider>();
  SceneObject& user = User({4, 0, 0});
  Step(1, 0.02f);
  user.SetPosition({0, 0, 0});
  Step(1, 0.02f);
  // The card hears the enter first and hides the user, which ends the pair for both: the user never hears
  // the enter, only the exit.
  EXPECT_EQ(calls, (std::vector<std::string>{"card enter user", "card exit user", "user exit card"}));
  EXPECT_FALSE(user.ActiveSelf());
  calls.clear();
  Step(2, 0.02f);
  EXPECT_TRUE(calls.empty());
}

TEST_F(PhysicsSystemTest, RaycastMeetsTheNearestActiveColliderWhereItIsNow) {
  SceneObject& nearBox = Trigger("indicator", {0, 0, 2}, 0.5f);
  nearBox.SetTag("taphere");
  Trigger("far", {0, 0, 6}, 0.5f);
  Ray ray;
  ray.origin = {0, 0, 0};
  ray.direction = {0, 0, 1};
  RaycastHit hit;
  ASSERT_TRUE(physics->Raycast(ray, hit));
  EXPECT_EQ(hit.object, &nearBox);
  EXPECT_EQ(hit.collider->Tag(), "taphere");
  EXPECT_NEAR(hit.distance, 1.75f, 1e-5f);
  // Moved in this frame, before any physics step: met at its new place.
  nearBox.SetPosition({0, 0, 3});
  ASSERT_TRUE(physics->Raycast(ray, hit));
  EXPECT_NEAR(hit.distance, 2.75f, 1e-5f);
  nearBox.SetActive(false);  // a hidden object has no active collider
  ASSERT_TRUE(physics->Raycast(ray, hit));
  EXPECT_EQ(hit.object->Name(), "far");
  ray.direction = {0, 1, 0};
  EXPECT_FALSE(physics->Raycast(ray, hit));
}

TEST_F(PhysicsSystemTest, CollidersActiveBeforeTheSystemExistedAreMirrored) {
  physics.reset();
  Trigger("early", {0, 0, 2});
  EXPECT_EQ(world->GetService<PhysicsSystem>(), nullptr);
  physics = std::make_unique<PhysicsSystem>(*world);
  EXPECT_EQ(physics->ColliderCount(), 1u);
  RaycastHit hit;
  EXPECT_TRUE(physics->RaycastFrom({0, 0, 0}, {0, 0, 1}, hit));
}

}  // namespace
}  // namespace pw
