// Colliders on scene objects: fixed steps, trigger delivery to both objects, leaving volumes, rays.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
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
  void Note(const char* what, Collider& other) {
    out->push_back(name + " " + what + " " + other.Object().Name());
  }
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

  // Steps once and hands back what was delivered in that step.
  std::vector<std::string> StepCalls() {
    calls.clear();
    Step(1, 0.02f);
    return calls;
  }
  // The same, in alphabetical order, where the order of the two sides is not the point.
  std::vector<std::string> StepCallsSorted() {
    auto got = StepCalls();
    std::sort(got.begin(), got.end());
    return got;
  }

  std::vector<std::string> calls;
  std::unique_ptr<PhysicsSystem> physics;
};

using Calls = std::vector<std::string>;
const Calls kEnter{"box enter user", "user enter box"};
const Calls kStay{"box stay user", "user stay box"};
const Calls kExit{"box exit user", "user exit box"};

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
  Step(1,
       0.02f);  // this frame's step still sees it; the end-of-frame flush disables it, and the exits go out
  EXPECT_EQ(calls, (std::vector<std::string>{"final stay user", "user stay final", "user exit final",
                                             "final exit user"}));
  calls.clear();
  Step(2, 0.02f);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(physics->ColliderCount(), 2u);
}

// A marker that reacts to being passed must tell the volumes moving apart from one of them going away.
TEST_F(PhysicsSystemTest, AnExitSaysWhetherTheVolumesMovedApartOrOneWentAway) {
  struct CauseRecorder : Component {
    std::vector<TriggerExitCause>* causes = nullptr;
    explicit CauseRecorder(std::vector<TriggerExitCause>* c) : causes(c) {}
    void OnTriggerExited(Collider&) override { causes->push_back(CurrentExitCause(GetWorld())); }
  };
  std::vector<TriggerExitCause> causes;
  SceneObject& field = world->CreateObject("field");
  SceneObject& arrow = Trigger("arrow", {0, 0, 0});
  arrow.SetParent(&field);
  SceneObject& user = User({0, 0, 0});
  user.AddComponent<CauseRecorder>(&causes);
  Step(1, 0.02f);
  user.SetPosition({0, 0, 9});
  Step(1, 0.02f);
  EXPECT_EQ(causes, (std::vector<TriggerExitCause>{TriggerExitCause::Separated}));
  EXPECT_EQ(physics->ExitCause(), TriggerExitCause::Separated);

  user.SetPosition({0, 0, 0});
  Step(1, 0.02f);
  causes.clear();
  field.SetActive(false);  // hiding an ancestor takes the volume out while they touch
  EXPECT_EQ(causes, (std::vector<TriggerExitCause>{TriggerExitCause::Removed}));
  EXPECT_EQ(physics->ExitCause(), TriggerExitCause::Separated);  // only while the exit is delivered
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

// A standing volume that is moved, turned or scaled is met where it is now, whichever setter moved it. The
// user waits at the origin; each case brings the box onto it and takes it away again.
TEST_F(PhysicsSystemTest, StandingVolumeIsFollowedWhenItsTransformChanges) {
  struct Case {
    const char* name;
    Vec3 at;
    Vec3 size;
    std::function<void(SceneObject&)> bring;
    std::function<void(SceneObject&)> takeAway;
  };
  const Vec3 aside{3, 0, 0};
  const Vec3 rod{0.2f, 0.2f, 6.0f};  // lies along z beside the user; turned a quarter about y it reaches it
  auto unturn = [](SceneObject& o) { o.SetLocalRotation(IdentityQuat()); };
  const Case cases[] = {
      {"SetPosition", aside, Vec3(1),
       [](SceneObject& o) {
         o.SetPosition({0.2f, 0, 0});
       },
       [&](SceneObject& o) { o.SetPosition(aside); }},
      {"SetLocalPosition", aside, Vec3(1),
       [](SceneObject& o) {
         o.SetLocalPosition({0, 0.3f, 0});
       },
       [&](SceneObject& o) { o.SetLocalPosition(aside); }},
      {"Translate", aside, Vec3(1),
       [](SceneObject& o) {
         o.Translate({-3, 0, 0}, Space::World);
       },
       [](SceneObject& o) {
         o.Translate({3, 0, 0});
       }},
      {"SetPositionAndRotation", aside, Vec3(1),
       [](SceneObject& o) {
         o.SetPositionAndRotation({0, 0, 0}, IdentityQuat());
       },
       [&](SceneObject& o) { o.SetPositionAndRotation(aside, IdentityQuat()); }},
      {"SetLocalScale",
       {2, 0, 0},
       Vec3(0.2f),
       [](SceneObject& o) {
         o.SetLocalScale({30, 1, 1});
       },
       [](SceneObject& o) { o.SetLocalScale(Vec3(1)); }},
      {"Rotate self",
       {2, 0, 0},
       rod,
       [](SceneObject& o) {
         o.Rotate({0, 90, 0});
       },
       [](SceneObject& o) {
         o.Rotate({0, -90, 0});
       }},
      {"Rotate world",
       {2, 0, 0},
       rod,
       [](SceneObject& o) {
         o.Rotate({0, 90, 0}, Space::World);
       },
       unturn},
      {"SetLocalEulerAngles",
       {2, 0, 0},
       rod,
       [](SceneObject& o) {
         o.SetLocalEulerAngles({0, 90, 0});
       },
       unturn},
      {"SetEulerAngles",
       {2, 0, 0},
       rod,
       [](SceneObject& o) {
         o.SetEulerAngles({0, -90, 0});
       },
       unturn},
      {"SetRotation",
       {2, 0, 0},
       rod,
       [](SceneObject& o) {
         o.SetRotation(QuatFromEuler({0, 90, 0}));
       },
       unturn},
      {"SetLocalRotation",
       {2, 0, 0},
       rod,
       [](SceneObject& o) {
         o.SetLocalRotation(QuatFromEuler({0, 90, 0}));
       },
       unturn},
      {"LookAt",
       {2, 0, 0},
       rod,
       [](SceneObject& o) {
         o.LookAt(Vec3{3, 0, 0});
       },
       [](SceneObject& o) {
         o.LookAt(Vec3{2, 0, 5});
       }},
  };
  User({0, 0, 0});  // made first, so it is the first side of each pair
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneObject& box = Trigger("box", c.at);
    box.GetComponent<BoxCollider>()->size = c.size;
    EXPECT_TRUE(StepCalls().empty());
    c.bring(box);
    EXPECT_EQ(StepCallsSorted(), kEnter);
    EXPECT_EQ(StepCallsSorted(), kStay);
    c.takeAway(box);
    EXPECT_EQ(StepCallsSorted(), kExit);
    EXPECT_TRUE(StepCalls().empty());
    box.SetActive(false);
  }
}

// Moving an ancestor moves every collider below it, however deep.
TEST_F(PhysicsSystemTest, MovingAnAncestorMovesTheCollidersBelowIt) {
  SceneObject& site = world->CreateObject("site");
  SceneObject& row = world->CreateObject("row", &site);
  site.SetPosition({10, 0, 0});
  for (int i = 0; i < 3; ++i) {
    SceneObject& spot = Trigger("spot" + std::to_string(i), {0, 0, 0}, 0.5f);
    spot.SetParent(&row, false);
    spot.SetLocalPosition({0, 0, 2.0f * static_cast<float>(i)});
  }
  User({0, 0, 0});
  EXPECT_TRUE(StepCalls().empty());
  site.SetPosition({0, 0, 0});  // the grandparent brings spot0 onto the user
  EXPECT_EQ(StepCalls(), (Calls{"spot0 enter user", "user enter spot0"}));
  row.Translate({0, 0, -2});  // the parent swaps spot0 for spot1: exits first, then enters
  EXPECT_EQ(StepCalls(),
            (Calls{"spot0 exit user", "user exit spot0", "spot1 enter user", "user enter spot1"}));
  row.SetLocalRotation(QuatFromEuler({0, 180, 0}));  // turned about its origin: the spots now lie at z <= -2
  EXPECT_EQ(StepCalls(), (Calls{"spot1 exit user", "user exit spot1"}));
  row.SetLocalPosition({0, 0, 2});  // spot i at z = 2 - 2i: spot1 back on the user
  EXPECT_EQ(StepCalls(), (Calls{"spot1 enter user", "user enter spot1"}));
  site.SetLocalScale(Vec3(0.1f));  // shrunk toward the origin: all three within the user's reach
  EXPECT_EQ(StepCalls(), (Calls{"spot0 enter user", "user enter spot0", "spot2 enter user",
                                "user enter spot2", "spot1 stay user", "user stay spot1"}));
}

// The collider's own numbers count as much as its object's transform: centre, size, radius, trigger flag.
TEST_F(PhysicsSystemTest, ChangedColliderSettingsTakeEffectAtTheNextStep) {
  SceneObject& box = Trigger("box", {2, 0, 0});
  SceneObject& user = User({0, 0, 0});
  auto& boxCollider = *box.GetComponent<BoxCollider>();
  auto& userSphere = *user.GetComponent<SphereCollider>();
  struct Case {
    const char* name;
    std::function<void()> bring;
    std::function<void()> takeAway;
  };
  const Case cases[] = {
      {"box size",
       [&] {
         boxCollider.size = {4, 1, 1};
       },
       [&] { boxCollider.size = Vec3(1); }},
      {"box centre",
       [&] {
         boxCollider.center = {-2, 0, 0};
       },
       [&] { boxCollider.center = Vec3(0); }},
      {"sphere radius", [&] { userSphere.radius = 2.0f; }, [&] { userSphere.radius = 0.25f; }},
      {"sphere centre",
       [&] {
         userSphere.center = {1.5f, 0, 0};
       },
       [&] { userSphere.center = Vec3(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(StepCalls().empty());
    c.bring();
    EXPECT_EQ(StepCalls(), kEnter);
    c.takeAway();
    EXPECT_EQ(StepCalls(), kExit);
  }
  // A pair needs a trigger on one side: with the user's sphere solid, the box's flag decides.
  userSphere.isTrigger = false;
  box.SetPosition({0, 0, 0});
  EXPECT_EQ(StepCalls(), kEnter);
  boxCollider.isTrigger = false;
  EXPECT_EQ(StepCalls(), kExit);
  boxCollider.isTrigger = true;
  EXPECT_EQ(StepCalls(), kEnter);
}

TEST_F(PhysicsSystemTest, BadSizeIsReportedAndTheLastGoodShapeKept) {
  SceneObject& box = Trigger("box", {0, 0, 0});
  User({0, 0, 0});
  EXPECT_EQ(StepCalls(), kEnter);
  auto& collider = *box.GetComponent<BoxCollider>();
  collider.size = {std::numeric_limits<float>::quiet_NaN(), 1, 1};
  EXPECT_EQ(StepCalls(), kStay);
  EXPECT_TRUE(log->ContainsPrefix("physics: collider on \"box\": "))
      << ::testing::PrintToString(log->Texts());
  // Still wrong at the next step, still reported; put right, the box moves away as asked.
  log->Clear();
  EXPECT_EQ(StepCalls(), kStay);
  EXPECT_TRUE(log->ContainsPrefix("physics: collider on \"box\": "));
  collider.size = Vec3(1);
  box.SetPosition({3, 0, 0});
  log->Clear();
  EXPECT_EQ(StepCalls(), kExit);
  EXPECT_TRUE(log->Lines().empty());
}

// A volume counts as moving while its object carries an enabled KinematicBody, added at any time.
TEST_F(PhysicsSystemTest, KinematicBodyAddedOrDisabledLaterChangesWhatPairs) {
  Trigger("box", {0, 0, 0});
  SceneObject& cart = Trigger("cart", {0.3f, 0, 0});
  EXPECT_TRUE(StepCalls().empty());  // both stand still
  auto& body = cart.AddComponent<KinematicBody>();
  EXPECT_EQ(StepCalls(), (Calls{"box enter cart", "cart enter box"}));
  body.SetEnabled(false);
  EXPECT_EQ(StepCalls(), (Calls{"box exit cart", "cart exit box"}));
  body.SetEnabled(true);
  EXPECT_EQ(StepCalls(), (Calls{"box enter cart", "cart enter box"}));
}

// A new parent is a new frame: the collider follows it, and no longer its old parent.
TEST_F(PhysicsSystemTest, ReparentedColliderFollowsItsNewParent) {
  SceneObject& oldParent = world->CreateObject("old");
  SceneObject& newParent = world->CreateObject("new");
  oldParent.SetPosition({5, 0, 0});
  newParent.SetPosition({0, 0, 8});
  SceneObject& box = Trigger("box", {0, 0, 0});
  box.SetParent(&oldParent, false);  // at (5, 0, 0)
  User({0, 0, 0});
  EXPECT_TRUE(StepCalls().empty());
  box.SetParent(&newParent, true);  // keeps its place...
  EXPECT_TRUE(StepCalls().empty());
  oldParent.SetPosition({0, 0, 0});  // ...and no longer follows the old parent
  EXPECT_TRUE(StepCalls().empty());
  newParent.SetPosition({-5, 0, 8});  // but the new one: local (5, 0, -8) lands on the user
  EXPECT_EQ(StepCalls(), kEnter);
  box.SetParent(&oldParent, false);  // local (5, 0, -8) kept, under the old parent now at the origin
  EXPECT_EQ(StepCalls(), kExit);
  box.SetLocalPosition({0, 0, 0});
  EXPECT_EQ(StepCalls(), kEnter);
  oldParent.DetachChildren();  // to the top level, keeping its place
  EXPECT_EQ(StepCalls(), kStay);
  box.SetParent(&newParent, false);  // local (0, 0, 0) under the new parent at (-5, 0, 8)
  EXPECT_EQ(StepCalls(), kExit);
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

// One volume inside many: pairs end and begin in any order, and when the volume leaves, the pairs still open
// end in the order they began (the pair lists close their gaps as they go).
TEST_F(PhysicsSystemTest, AVolumeTouchingManyEndsThePairsStillOpenInTheOrderTheyBegan) {
  SceneObject& user = User({50, 0, 0});
  std::vector<SceneObject*> hotspots;
  for (int i = 0; i < 30; ++i)
    hotspots.push_back(&Trigger("h" + std::to_string(i), {static_cast<float>(i % 3) * 0.05f, 0, 0}, 0.2f));
  Step(1, 0.02f);
  user.SetPosition({0.05f, 0, 0});
  Step(1, 0.02f);  // all thirty pairs begin
  for (int i = 0; i < 30; ++i)
    if (i % 4 != 1) hotspots[static_cast<size_t>(i)]->SetActive(false);  // most end, leaving gaps
  Step(1, 0.02f);
  hotspots[4]->SetActive(true);  // and one begins again, last
  Step(1, 0.02f);
  calls.clear();
  user.SetActive(false);
  std::vector<std::string> exits;
  for (const std::string& c : calls)
    if (c.rfind("user exit ", 0) == 0) exits.push_back(c.substr(10));
  EXPECT_EQ(exits, (std::vector<std::string>{"h1", "h5", "h9", "h13", "h17", "h21", "h25", "h29", "h4"}));
}

}  // namespace
}  // namespace pw

namespace pw {
namespace {

// The same small field in two worlds, one with its colliders in the field's frame, one without: a field of
// markers under an anchor, a marker that glides over it (kinematic), and the user walking in the world.
struct FieldWorld {
  explicit FieldWorld(bool framed) : physics(world) {
    anchor = &world.CreateObject("anchor");
    field = &world.CreateObject("field", anchor);
    if (framed) frame = &field->AddComponent<ColliderFrame>();
    for (int i = 0; i < 12; ++i) {
      SceneObject& marker = world.CreateObject("m" + std::to_string(i), field);
      marker.SetLocalPosition({static_cast<float>(i % 4) - 1.5f, 0.0f, static_cast<float>(i / 4) - 1.0f});
      marker.SetLocalRotation(QuatFromEuler({0.0f, 17.0f * static_cast<float>(i), 0.0f}));
      auto& box = marker.AddComponent<BoxCollider>();
      box.size = Vec3(0.5f, 0.3f, 0.2f);
      box.isTrigger = true;
      marker.AddComponent<Recorder>(&calls, marker.Name());
      markers.push_back(&marker);
    }
    glider = &world.CreateObject("glider", field);
    glider->AddComponent<KinematicBody>();
    glider->AddComponent<SphereCollider>().radius = 0.2f;
    glider->AddComponent<Recorder>(&calls, "glider");
    user = &world.CreateObject("user");
    user->AddComponent<KinematicBody>();
    auto& volume = user->AddComponent<BoxCollider>();
    volume.size = Vec3(0.45f, 3.2f, 0.45f);
    volume.isTrigger = true;
    user->AddComponent<Recorder>(&calls, "user");
  }
  std::vector<std::string> Step() {
    calls.clear();
    physics.FixedStep();
    return calls;
  }

  World world;
  PhysicsSystem physics;
  SceneObject* anchor = nullptr;
  SceneObject* field = nullptr;
  ColliderFrame* frame = nullptr;
  std::vector<SceneObject*> markers;
  SceneObject* glider = nullptr;
  SceneObject* user = nullptr;
  std::vector<std::string> calls;
};

// Whatever moves, turns or scales (the anchor, the field, a marker, the glider, the user), the framed field
// pairs and is hit exactly as the one kept in the world; and when only the anchor or the field moves, no
// volume of it is rebuilt.
TEST(ColliderFrameTest, AFramedFieldPairsAndIsHitAsOneInTheWorld) {
  FieldWorld framed(true), plain(false);
  EXPECT_EQ(framed.physics.FrameCount(), 1u);
  struct Move {
    const char* what;
    std::function<void(FieldWorld&)> apply;
    bool fieldOnly;  // nothing beneath the field's frame moves in it
  };
  const Move moves[] = {
      {"the user walks onto a marker",
       [](FieldWorld& w) {
         w.user->SetPosition({-1.4f, 0.5f, -1.0f});
       },
       false},
      {"the anchor shifts",
       [](FieldWorld& w) {
         w.anchor->SetPosition({0.1f, 0.0f, 0.05f});
       },
       true},
      {"the anchor turns",
       [](FieldWorld& w) {
         w.anchor->SetRotation(QuatFromEuler({0, 25, 0}));
       },
       true},
      {"the anchor shrinks", [](FieldWorld& w) { w.anchor->SetLocalScale(Vec3(0.5f)); }, true},
      {"the field shifts under it",
       [](FieldWorld& w) {
         w.field->SetLocalPosition({0.6f, 0, 0.4f});
       },
       true},
      {"a marker moves onto the user", [](FieldWorld& w) { w.markers[5]->SetPosition(w.user->Position()); },
       false},
      {"the glider glides onto a marker",
       [](FieldWorld& w) { w.glider->SetLocalPosition(w.markers[2]->LocalPosition()); }, false},
      {"the user walks to the glider", [](FieldWorld& w) { w.user->SetPosition(w.glider->Position()); },
       false},
      {"the anchor grows back", [](FieldWorld& w) { w.anchor->SetLocalScale(Vec3(1.0f)); }, true},
      {"the field is stretched along x (no longer one scale)",
       [](FieldWorld& w) {
         w.field->SetLocalScale({2.5f, 1.0f, 1.0f});
       },
       false},
      {"the stretched field turns",
       [](FieldWorld& w) {
         w.anchor->SetRotation(QuatFromEuler({0, -40, 0}));
       },
       false},
      {"the field is one scale again", [](FieldWorld& w) { w.field->SetLocalScale(Vec3(1.5f)); }, false},
      {"a marker is taken off the field", [](FieldWorld& w) { w.markers[0]->SetParent(nullptr, true); },
       false},
      {"the taken marker moves onto the user",
       [](FieldWorld& w) { w.markers[0]->SetPosition(w.user->Position()); }, false},
      {"the frame is switched off",
       [](FieldWorld& w) {
         if (w.frame) w.frame->SetEnabled(false);
       },
       false},
      {"the anchor shifts again",
       [](FieldWorld& w) {
         w.anchor->SetPosition({-0.3f, 0, 0.2f});
       },
       false},
      {"the frame is switched on",
       [](FieldWorld& w) {
         if (w.frame) w.frame->SetEnabled(true);
       },
       false},
      {"the anchor turns once more",
       [](FieldWorld& w) {
         w.anchor->SetRotation(QuatFromEuler({0, 60, 0}));
       },
       true},
  };
  std::size_t pairs = 0;
  for (const Move& move : moves) {
    SCOPED_TRACE(move.what);
    const std::uint64_t rebuilt = framed.physics.RebuildCount();
    move.apply(framed);
    move.apply(plain);
    const std::vector<std::string> got = framed.Step();
    EXPECT_EQ(got, plain.Step());
    pairs += got.size();
    if (move.fieldOnly) {
      EXPECT_EQ(framed.physics.RebuildCount(), rebuilt) << "no volume rebuilt";
    }
    for (int r = 0; r < 16; ++r) {
      const Vec3 from(static_cast<float>(r % 4) - 1.5f, 2.0f, static_cast<float>(r / 4) - 1.5f);
      RaycastHit a, b;
      const bool hitA = framed.physics.RaycastFrom(from, {0.05f, -1.0f, 0.02f}, a);
      ASSERT_EQ(hitA, plain.physics.RaycastFrom(from, {0.05f, -1.0f, 0.02f}, b)) << "ray " << r;
      if (!hitA) continue;
      EXPECT_EQ(a.object->Name(), b.object->Name()) << "ray " << r;
      EXPECT_NEAR(a.distance, b.distance, 1e-4f) << "ray " << r;
      EXPECT_LT(glm::length(a.point - b.point), 1e-4f) << "ray " << r;
    }
  }
  EXPECT_GT(pairs, 10u) << "the moves made pairs begin, stay and end";
  EXPECT_EQ(framed.physics.FrameCount(), 1u);
  framed.frame->SetEnabled(false);
  framed.Step();
  EXPECT_EQ(framed.physics.FrameCount(), 0u)
      << "a frame switched off gives up its space once its colliders left";
}

// A steady step looks at nothing that did not move: with the field and every marker still, and the user
// walking, only the user's volume is rebuilt.
TEST(ColliderFrameTest, AStepRebuildsOnlyWhatMoved) {
  FieldWorld w(true);
  w.Step();
  for (int i = 0; i < 5; ++i) {
    const std::uint64_t before = w.physics.RebuildCount();
    w.user->SetPosition({0.1f * static_cast<float>(i), 0.0f, 3.0f});
    w.Step();
    EXPECT_EQ(w.physics.RebuildCount(), before + 1) << "step " << i;
  }
  const std::uint64_t before = w.physics.RebuildCount();
  w.Step();
  EXPECT_EQ(w.physics.RebuildCount(), before) << "nothing moved";
}

}  // namespace
}  // namespace pw
