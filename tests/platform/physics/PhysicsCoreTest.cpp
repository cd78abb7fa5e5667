/*
 * Exercises a physics core that reports trigger events between overlapping volumes and answers ray
 * queries, and a stepper that turns frame times into fixed steps. Volumes are added and then
 * changed through their handles, and pair changes show up as events only when Step runs, so the
 * event tests alternate changes with steps and compare what each step returned. Hand-placed scenes
 * pin down exact event lists, while two seeded random walks rebuild the set of live pairs from
 * Enter and Exit events and compare it with a scan over all volumes. Those walks use each volume's
 * position in the description list as its user id, so event ids and scan indices can be compared
 * directly.
 */
#include "platform/physics/PhysicsCore.h"

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace pw {
namespace {

// The quaternion is written w first, so (1, 0, 0, 0) is no rotation. With the default half extents
// the box is a unit cube, reaching 0.5 to each side of its centre.
OrientedBox Box(glm::vec3 centre, glm::vec3 half = glm::vec3(0.5f)) {
  return OrientedBox{centre, glm::quat(1, 0, 0, 0), half};
}

// Volumes are triggers unless the last argument is false, which makes them solid.
VolumeDesc Standing(Shape shape, std::uint64_t id, bool trigger = true) {
  VolumeDesc desc;
  desc.shape = shape;
  desc.isTrigger = trigger;
  desc.user.id = id;
  return desc;
}

VolumeDesc Moving(Shape shape, std::uint64_t id, bool trigger = true) {
  VolumeDesc desc = Standing(shape, id, trigger);
  desc.isMoving = true;
  return desc;
}

// An event as (phase, first id, second id), which reads well in expectations.
using Seen = std::tuple<TriggerPhase, std::uint64_t, std::uint64_t>;

// Keeps the events in the order they came, so comparing two summaries checks the order as well as
// the content.
std::vector<Seen> Summary(const std::vector<TriggerEvent>& events) {
  std::vector<Seen> out;
  for (const TriggerEvent& e : events) out.emplace_back(e.phase, e.firstUser.id, e.secondUser.id);
  return out;
}

constexpr auto kEnter = TriggerPhase::Enter;
constexpr auto kStay = TriggerPhase::Stay;
constexpr auto kExit = TriggerPhase::Exit;

class PhysicsCoreTest : public ::testing::Test {
 protected:
  // Uses EXPECT because ASSERT needs a function that returns void. On failure the test is marked
  // failed and goes on with a default handle instead of reading an empty result.
  VolumeHandle Add(const VolumeDesc& desc) {
    Result<VolumeHandle> handle = _core.AddVolume(desc);
    EXPECT_TRUE(handle.ok());
    return handle.ok() ? *handle : VolumeHandle{};
  }
  // A failed ASSERT here leaves only this helper, not the test that called it, so the caller
  // carries on with the volume where it was.
  void MoveTo(VolumeHandle volume, Shape shape) { ASSERT_TRUE(_core.SetShape(volume, shape).ok()); }
  std::vector<Seen> StepSummary() { return Summary(_core.Step()); }

  // GoogleTest builds a new fixture for each test, so slots, generations and pairs start afresh
  // every time.
  PhysicsCore _core;
};

TEST_F(PhysicsCoreTest, EnterStayExitAcrossAWalk) {
  const VolumeHandle hotspot = Add(Standing(Box({0, 0, 0}), 10));
  const VolumeHandle user =
      Add(Moving(Sphere{{-3, 0, 0}, 0.3f}, 20, false));  // a solid volume meets a trigger

  EXPECT_TRUE(StepSummary().empty());
  // The box ends at x = -0.5 and the sphere now reaches -0.7 + 0.3 = -0.4, so they overlap by 0.1.
  // Before the move it reached only -2.7.
  MoveTo(user, Sphere{{-0.7f, 0, 0}, 0.3f});
  // The full events are kept here, not their summary, because the handles are checked too.
  // `hotspot` was added before `user` and is expected as the first of the pair.
  const std::vector<TriggerEvent> entered = _core.Step();
  // ASSERT, because the lines below index the first element and must not run on an empty list.
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0].phase, kEnter);
  EXPECT_EQ(entered[0].first, hotspot);
  EXPECT_EQ(entered[0].second, user);
  EXPECT_EQ(entered[0].secondUser.id, 20u);
  // Stay on every step while overlapping, whether the user moves or not.
  EXPECT_EQ(StepSummary(), (std::vector<Seen>{{kStay, 10, 20}}));
  MoveTo(user, Sphere{{0.2f, 0, 0}, 0.3f});
  EXPECT_EQ(StepSummary(), (std::vector<Seen>{{kStay, 10, 20}}));
  EXPECT_EQ(_core.OverlappingPairCount(), 1u);
  MoveTo(user, Sphere{{3, 0, 0}, 0.3f});
  EXPECT_EQ(StepSummary(), (std::vector<Seen>{{kExit, 10, 20}}));
  // An Exit is reported once; after it the pair is forgotten and later steps are silent.
  EXPECT_TRUE(StepSummary().empty());
  EXPECT_EQ(_core.OverlappingPairCount(), 0u);
}

TEST_F(PhysicsCoreTest, EventsComeExitsThenEntersThenStaysInPairOrder) {
  // The four unit boxes stand side by side from x = -0.5 to 3.5 and touch at their faces, but
  // since none of them moves they make no pairs with each other.
  const VolumeHandle a = Add(Standing(Box({0, 0, 0}), 1));
  Add(Standing(Box({1, 0, 0}), 2));
  Add(Standing(Box({2, 0, 0}), 3));
  Add(Standing(Box({3, 0, 0}), 4));
  // Spans x from 0.1 to 0.9, so it overlaps box 1 (up to 0.5) and box 2 (from 0.5) but not box 3
  // (from 1.5).
  const VolumeHandle user = Add(Moving(Box({0.5f, 0, 0}, {0.4f, 0.5f, 0.5f}), 9));
  EXPECT_EQ(StepSummary(), (std::vector<Seen>{{kEnter, 1, 9}, {kEnter, 2, 9}}));
  // Slide right: leaves 1, keeps 2, meets 3 and 4.
  MoveTo(user, Box({2.0f, 0, 0}, {1.2f, 0.5f, 0.5f}));
  // The mover now spans 0.8 to 3.2. Events are grouped by phase first and by pair within a phase,
  // which is why the Stay of 2 comes after the Enters of 3 and 4.
  EXPECT_EQ(StepSummary(), (std::vector<Seen>{{kExit, 1, 9}, {kEnter, 3, 9}, {kEnter, 4, 9}, {kStay, 2, 9}}));
  // Events still gives the last step's list after Step has returned: one Exit, two Enters and one
  // Stay.
  EXPECT_EQ(_core.Events().size(), 4u);
  (void)a;
}

TEST_F(PhysicsCoreTest, RemovalAndDisablingEndPairsAtTheNextStep) {
  const VolumeHandle hotspot = Add(Standing(Box({0, 0, 0}), 1));
  const VolumeHandle guide = Add(Standing(Box({0.5f, 0, 0}), 2));
  // The sphere spans x from -0.1 to 0.5, inside both the first box (-0.5 to 0.5) and the second (0
  // to 1), so each change below ends one pair and leaves the other alone.
  const VolumeHandle user = Add(Moving(Sphere{{0.2f, 0, 0}, 0.3f}, 9));
  EXPECT_EQ(StepSummary(), (std::vector<Seen>{{kEnter, 1, 9}, {kEnter, 2, 9}}));

  // Removed: nothing at the call, an Exit at the next step naming the old handle and its user value.
  ASSERT_TRUE(_core.RemoveVolume(hotspot));
  EXPECT_FALSE(_core.IsValid(hotspot));
  const std::vector<TriggerEvent> events = _core.Step();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].phase, kExit);
  EXPECT_EQ(events[0].first, hotspot);
  // The volume is gone by now, so its user value has to be kept with the pair until the Exit has
  // been reported.
  EXPECT_EQ(events[0].firstUser.id, 1u);
  EXPECT_EQ(events[1].phase, kStay);
  EXPECT_EQ(StepSummary(), (std::vector<Seen>{{kStay, 2, 9}}));

  // Disabled: Exit; enabled again: Enter.
  ASSERT_TRUE(_core.SetEnabled(guide, false).ok());
  EXPECT_EQ(StepSummary(), (std::vector<Seen>{{kExit, 2, 9}}));
  // A disabled volume still sits in the same place, yet gives neither a Stay nor a second Exit.
  EXPECT_TRUE(StepSummary().empty());
  ASSERT_TRUE(_core.SetEnabled(guide, true).ok());
  EXPECT_EQ(StepSummary(), (std::vector<Seen>{{kEnter, 2, 9}}));

  // The moving side removed: all of its pairs end.
  ASSERT_TRUE(_core.RemoveVolume(user));
  EXPECT_EQ(StepSummary(), (std::vector<Seen>{{kExit, 2, 9}}));
  EXPECT_FALSE(_core.RemoveVolume(user)) << "a stale handle removes nothing";
}

TEST_F(PhysicsCoreTest, ReusedSlotIsANewVolume) {
  const VolumeHandle old = Add(Standing(Box({0, 0, 0}), 1));
  Add(Moving(Sphere{{0, 0, 0}, 0.3f}, 9));
  EXPECT_EQ(StepSummary(), (std::vector<Seen>{{kEnter, 1, 9}}));
  ASSERT_TRUE(_core.RemoveVolume(old));
  const VolumeHandle fresh = Add(Standing(Box({0, 0, 0}), 5));
  // The freed slot is handed out again, and only the generation tells the new volume from the old
  // one.
  EXPECT_EQ(fresh.index, old.index);
  EXPECT_NE(fresh.generation, old.generation);
  EXPECT_FALSE(_core.IsValid(old));
  EXPECT_EQ(_core.Find(old), nullptr);
  ASSERT_NE(_core.Find(fresh), nullptr);
  EXPECT_EQ(_core.Find(fresh)->user.id, 5u);
  // Both volumes share a slot and a place, so a pair known by slot index alone would look like a
  // Stay. It must come out as an Exit for the old volume and an Enter for the new one, in the same
  // step.
  EXPECT_EQ(StepSummary(), (std::vector<Seen>{{kExit, 1, 9}, {kEnter, 5, 9}}));

  const Result<void> stale = _core.SetShape(old, Box({1, 1, 1}));
  ASSERT_FALSE(stale.ok());
  EXPECT_NE(stale.error().find("stale"), std::string::npos) << stale.error();
  EXPECT_FALSE(_core.SetEnabled(VolumeHandle{}, false).ok()) << "the null handle names nothing";
  // Index 999 lies far past the slots used here, so the handle must be refused by a range check
  // before any slot is read.
  EXPECT_FALSE(_core.UpdateVolume(VolumeHandle{999, 1}, Standing(Box({0, 0, 0}), 1)).ok());
}

TEST_F(PhysicsCoreTest, OnlyQualifyingPairsAreReported) {
  // Two standing triggers that overlap never meet; nor does a solid pair; nor do layers that exclude each
  // other.
  Add(Standing(Box({0, 0, 0}), 1));
  Add(Standing(Box({0.2f, 0, 0}), 2));
  const VolumeHandle solid = Add(Standing(Box({10, 0, 0}), 3, false));
  const VolumeHandle solidMover = Add(Moving(Box({10, 0, 0}), 4, false));
  VolumeDesc masked = Moving(Box({20, 0, 0}), 5);
  masked.layerMask = 1u << 3;
  // Takes every layer but the default one, so this volume never pairs with number 6, though both
  // boxes lie in the same place.
  masked.collisionMask = ~kDefaultLayer;
  Add(masked);
  Add(Standing(Box({20, 0, 0}), 6));  // default layer, which `masked` does not take
  // Repeated so that a pair wrongly made in one step would also show as a Stay or Exit in the
  // next.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(StepSummary().empty());
  EXPECT_EQ(_core.OverlappingPairCount(), 0u);

  // A moving trigger that overlaps another moving volume meets it once per step, not twice.
  const VolumeHandle second = Add(Moving(Sphere{{10, 0, 0}, 0.2f}, 7));
  // Volumes 4 and 7 both move, so the pair can be found from either side and must still be
  // reported once. Volume 3 stands still and is solid, but 7 is a moving trigger, which is enough.
  EXPECT_EQ(StepSummary(), (std::vector<Seen>{{kEnter, 3, 7}, {kEnter, 4, 7}}));

  // A mover that comes to rest leaves the pairs it only had with standing volumes.
  VolumeDesc rest = Standing(Sphere{{10, 0, 0}, 0.2f}, 7);
  ASSERT_TRUE(_core.UpdateVolume(second, rest).ok());
  // The shape did not change, only the moving flag. The pair with 3 now has two standing sides and
  // ends, while 4 still moves and keeps its pair.
  EXPECT_EQ(StepSummary(), (std::vector<Seen>{{kExit, 3, 7}, {kStay, 4, 7}}));
  (void)solid;
  (void)solidMover;
}

TEST_F(PhysicsCoreTest, BadShapesAreRefusedWithAReason) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Result<VolumeHandle> added = _core.AddVolume(Standing(Sphere{{nan, 0, 0}, 1}, 1));
  ASSERT_FALSE(added.ok());
  EXPECT_NE(added.error().find("not valid"), std::string::npos) << added.error();
  // A refused add leaves nothing behind, not even a slot that counts as a volume.
  EXPECT_EQ(_core.VolumeCount(), 0);

  const VolumeHandle box = Add(Moving(Box({0, 0, 0}), 2));
  EXPECT_FALSE(_core.SetShape(box, Box({0, 0, 0}, {1, -1, 1})).ok());
  ASSERT_NE(_core.Find(box), nullptr);
  // The negative half extent was refused before anything was written, so the volume still has its
  // first shape.
  EXPECT_EQ(std::get<OrientedBox>(_core.Find(box)->shape).halfExtents, glm::vec3(0.5f)) << "left as it was";
}

TEST_F(PhysicsCoreTest, RaycastFindsNearestOnTheMaskLayers) {
  VolumeDesc near = Standing(Box({0, 0, 5}), 1, false);
  near.layerMask = 1u << 1;
  Add(near);
  const VolumeHandle middle = Add(Standing(Box({0, 0, 10}), 2, true));
  Add(Moving(Sphere{{0, 0, 15}, 1}, 3, false));
  const VolumeHandle disabled = Add(Standing(Box({0, 0, 2}), 4));
  ASSERT_TRUE(_core.SetEnabled(disabled, false).ok());

  RayQuery query;
  // The direction has length 2 on purpose: distances must come out in world units, not in
  // multiples of the direction. The near box's face is at 5 - 0.5 = 4.5, which would read 2.25 if
  // the direction were not normalized.
  query.ray = Ray{{0, 0, 0}, {0, 0, 2}};
  // The disabled box at z = 2 is nearest of all and must be skipped. The query's default mask lets
  // the box on layer 1 be hit.
  std::optional<RayHit> hit = _core.Raycast(query);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->user.id, 1u);
  EXPECT_NEAR(hit->distance, 4.5f, 1e-5f);
  EXPECT_NEAR(hit->point.z, 4.5f, 1e-5f);

  query.layerMask = kDefaultLayer;  // the near box is on layer 1 only
  hit = _core.Raycast(query);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->volume, middle);
  EXPECT_NEAR(hit->distance, 9.5f, 1e-5f);

  // The middle box is a trigger and drops out, leaving the solid sphere, whose surface is at 15 -
  // 1 = 14.
  query.hitTriggers = false;
  hit = _core.Raycast(query);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->user.id, 3u);
  EXPECT_NEAR(hit->distance, 14.0f, 1e-5f);

  // One unit short of the sphere at 14, so nothing is left within reach.
  query.maxDistance = 13.0f;
  EXPECT_FALSE(_core.Raycast(query));
}

TEST_F(PhysicsCoreTest, RayFromInsideTheUsersVolumeHitsWhatIsAhead) {
  Add(Moving(Sphere{{0, 1.5f, 0}, 0.5f}, 1));             // the user's volume around the camera
  Add(Standing(Box({0, 0, 2}, {0.3f, 0.01f, 0.3f}), 2));  // the indicator on the floor
  RayQuery query;
  // Starts at the centre of the user's sphere and points at the centre of the thin box. A volume
  // that holds the ray's origin gives no hit, otherwise the sphere would hide everything ahead of
  // it.
  query.ray = Ray{{0, 1.5f, 0}, glm::vec3(0, -1.5f, 2)};
  const std::optional<RayHit> hit = _core.Raycast(query);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->user.id, 2u);
}

TEST_F(PhysicsCoreTest, DegenerateRaysHitNothing) {
  // From z = -500 a proper ray along +z would reach this box after 400 units, so an empty answer
  // for the zero direction comes from refusing the ray, not from missing the box.
  Add(Standing(Box({0, 0, 0}, glm::vec3(100)), 1));
  Add(Standing(Sphere{{0, 0, 0}, 1000}, 2));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const Ray& ray :
       {Ray{{0, 0, -500}, {0, 0, 0}}, Ray{{0, 0, -500}, {nan, 0, 1}}, Ray{{inf, 0, -500}, {0, 0, 1}}}) {
    RayQuery query;
    query.ray = ray;
    EXPECT_FALSE(_core.Raycast(query));
  }
  RayQuery negative;
  // Starts outside the sphere of radius 1000, which it meets after 1000 units. Only the limit
  // decides the result: -1 gives nothing, while infinity is a valid limit and gives a hit.
  negative.ray = Ray{{0, 0, -2000}, {0, 0, 1}};
  negative.maxDistance = -1;
  EXPECT_FALSE(_core.Raycast(negative));
  negative.maxDistance = inf;
  EXPECT_TRUE(_core.Raycast(negative));
}

// Many random volumes, walked at random: the pairs that Enter and Exit build up must equal, at every step,
// the pairs a brute-force scan over all volumes finds, and Stay must name exactly the pairs kept from the
// step before.
// A sphere (one in three) or a turned box, within `reach` of the origin across and a fifth of it up.
Shape RandomShape(std::mt19937& rng, float reach, float largest) {
  std::uniform_real_distribution<float> pos(-reach, reach);
  std::uniform_real_distribution<float> size(0.1f, largest);
  std::uniform_real_distribution<float> angle(0.0f, 6.28f);
  const glm::vec3 c(pos(rng), pos(rng) * 0.2f, pos(rng));
  if (rng() % 3 == 0) return Sphere{c, size(rng)};
  // The small offset keeps a draw of three zeros from being normalized, which would divide by zero
  // and give a NaN axis.
  const glm::vec3 axis = glm::normalize(glm::vec3(pos(rng), pos(rng), pos(rng)) + glm::vec3(0.01f));
  return OrientedBox{c, glm::angleAxis(angle(rng), axis), glm::vec3(size(rng), size(rng), size(rng))};
}

TEST_F(PhysicsCoreTest, PairsMatchBruteForceOnARandomWalk) {
  // A fixed seed makes a failure repeat on the next run. The standard does not fix what the
  // distributions return, so another library may see other shapes; nothing below depends on
  // particular ones.
  std::mt19937 rng(11);
  auto randomShape = [&]() { return RandomShape(rng, 8.0f, 1.2f); };
  std::vector<VolumeHandle> handles;
  std::vector<VolumeDesc> descs;
  for (int i = 0; i < 300; ++i) {
    // The first 12 volumes move and the other 288 stand. Half of the movers and three quarters of
    // the standing ones are triggers on average, so solid pairs, which must stay silent, occur
    // too.
    VolumeDesc desc = i < 12 ? Moving(randomShape(), static_cast<std::uint64_t>(i), rng() % 2 == 0)
                             : Standing(randomShape(), static_cast<std::uint64_t>(i), rng() % 4 != 0);
    descs.push_back(desc);
    handles.push_back(Add(desc));
  }

  using Key = std::pair<std::uint64_t, std::uint64_t>;
  // The live pairs as a listener would know them, built from Enter and Exit events alone.
  std::set<Key> tracked;
  for (int step = 0; step < 60; ++step) {
    for (std::size_t i = 0; i < 12; ++i) {
      descs[i].shape = randomShape();
      MoveTo(handles[i], descs[i].shape);
    }
    // Disables every seventh standing volume before this step runs, so their pairs must end in the
    // very same step.
    if (step == 30) {  // disable a few standing volumes mid-walk
      for (std::size_t i = 12; i < 300; i += 7) {
        descs[i].enabled = false;
        ASSERT_TRUE(_core.SetEnabled(handles[i], false).ok());
      }
    }
    std::set<Key> expected;
    for (std::size_t a = 0; a < descs.size(); ++a) {
      for (std::size_t b = a + 1; b < descs.size(); ++b) {
        const VolumeDesc& da = descs[a];
        const VolumeDesc& db = descs[b];
        // These two checks restate the pairing rules: both sides enabled, at least one moving and
        // at least one a trigger. Layers are left at their defaults, so they play no part here.
        if (!da.enabled || !db.enabled || (!da.isMoving && !db.isMoving)) continue;
        if (!da.isTrigger && !db.isTrigger) continue;
        if (Overlaps(da.shape, db.shape)) expected.emplace(a, b);
      }
    }
    // Copied before the events are applied, since the Stay check needs the pairs as they were
    // after the previous step.
    const std::set<Key> before = tracked;
    std::set<Key> stays;
    for (const TriggerEvent& e : _core.Step()) {
      // The lower slot index comes first. Slots here follow the order of adding and so do the user
      // ids, which makes the key match the scan's (a, b) with a < b.
      ASSERT_LT(e.first.index, e.second.index);
      const Key key(e.firstUser.id, e.secondUser.id);
      if (e.phase == kEnter) {
        // An insert that finds the key already there means a second Enter without an Exit between;
        // likewise an erase that removes nothing means an Exit for a pair that never entered.
        ASSERT_TRUE(tracked.insert(key).second);
      } else if (e.phase == kExit) {
        ASSERT_EQ(tracked.erase(key), 1u);
      } else {
        stays.insert(key);
      }
    }
    ASSERT_EQ(tracked, expected) << "step " << step;
    // Pairs present both before and after this step. New ones belong to Enter and lost ones to
    // Exit, so neither may appear among the Stays.
    std::set<Key> kept;
    for (const Key& k : before) {
      if (expected.count(k)) kept.insert(k);
    }
    ASSERT_EQ(stays, kept) << "step " << step;
  }
}

// A shape given in a space, as the world sees it.
Shape InWorld(const Shape& shape, const SpacePose& pose) {
  // Scales first, then turns, then shifts: with scale 2, no turn and position (5, 0, 0), a centre
  // at (1, 0, 0) lands at (7, 0, 0). Sizes are scaled only, never shifted.
  if (const auto* box = std::get_if<OrientedBox>(&shape))
    return OrientedBox{pose.position + pose.rotation * (box->centre * pose.scale),
                       pose.rotation * box->rotation, box->halfExtents * pose.scale};
  const Sphere& sphere = std::get<Sphere>(shape);
  // The scale is a single number for all axes, so a sphere stays a sphere and needs only its
  // radius multiplied.
  return Sphere{pose.position + pose.rotation * (sphere.centre * pose.scale), sphere.radius * pose.scale};
}

// Volumes spread over the world and two spaces that move, turn and change scale while the volumes in them
// keep their shapes there: the pairs and the nearest ray hits are those a brute-force scan finds over the
// shapes as the world sees them.
TEST_F(PhysicsCoreTest, VolumesInMovingSpacesPairAndHitAsInTheWorld) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(-6.0f, 6.0f);
  std::uniform_real_distribution<float> size(0.1f, 1.0f);
  std::uniform_real_distribution<float> angle(0.0f, 6.28f);
  auto randomShape = [&]() { return RandomShape(rng, 6.0f, 1.0f); };
  auto randomPose = [&]() {
    // Spaces stay within 1.8 of the origin across, so their volumes keep overlapping those of the
    // world. The scale runs from 0.6 to 1.5, covering both shrinking and growing.
    return SpacePose{glm::vec3(pos(rng), pos(rng) * 0.1f, pos(rng)) * 0.3f,
                     glm::angleAxis(angle(rng), glm::normalize(glm::vec3(0.1f, 1.0f, pos(rng) * 0.05f))),
                     0.5f + size(rng)};
  };
  // `poses` and `spaces` run in parallel. Entry 0 is the world itself, named by the default
  // handle, so only entries 1 and 2 are added to the core.
  std::vector<SpacePose> poses = {SpacePose{}, randomPose(), randomPose()};
  std::vector<SpaceHandle> spaces = {SpaceHandle{}};
  for (std::size_t k = 1; k < poses.size(); ++k) {
    Result<SpaceHandle> space = _core.AddSpace(poses[k]);
    ASSERT_TRUE(space.ok()) << space.error();
    spaces.push_back(*space);
  }
  // The world counts as a space, hence 3 after adding two.
  EXPECT_EQ(_core.SpaceCount(), 3);
  constexpr std::size_t kMovers = 9;
  std::vector<VolumeHandle> handles;
  std::vector<VolumeDesc> descs;
  std::vector<std::size_t> in;  // the space of each volume
  for (std::size_t i = 0; i < 240; ++i) {
    VolumeDesc desc =
        i < kMovers ? Moving(randomShape(), i, rng() % 2 == 0) : Standing(randomShape(), i, rng() % 4 != 0);
    // Deals volumes out in turn, so each space gets 80 of them, three of which move, and many
    // pairs cross from one space to another.
    in.push_back(i % 3);
    desc.space = spaces[in.back()];
    descs.push_back(desc);
    handles.push_back(Add(desc));
  }
  // Reads the current shape and pose on each call, so the scan follows every move made to either.
  auto world = [&](std::size_t i) { return InWorld(descs[i].shape, poses[in[i]]); };

  using Key = std::pair<std::uint64_t, std::uint64_t>;
  std::set<Key> tracked;
  for (int step = 0; step < 40; ++step) {
    for (std::size_t i = 0; i < kMovers; ++i) {
      descs[i].shape = randomShape();
      MoveTo(handles[i], descs[i].shape);
    }
    if (step % 4 == 1) {
      // Poses change at steps 1, 5, 9 and so on, taking turns: step 1 gives 1 + 0 % 2 = 1 and step
      // 5 gives 1 + 1 % 2 = 2. In the steps between, both spaces rest.
      const std::size_t k = 1 + static_cast<std::size_t>(step / 4) % 2;
      poses[k] = randomPose();
      ASSERT_TRUE(_core.SetSpacePose(spaces[k], poses[k]).ok());
    }
    std::set<Key> expected;
    for (std::size_t a = 0; a < descs.size(); ++a) {
      for (std::size_t b = a + 1; b < descs.size(); ++b) {
        // A standing volume does not count as moving when its space does: two standing volumes
        // never pair, even if a new pose brings them together.
        if (!descs[a].isMoving && !descs[b].isMoving) continue;
        if (!descs[a].isTrigger && !descs[b].isTrigger) continue;
        if (Overlaps(world(a), world(b))) expected.emplace(a, b);
      }
    }
    for (const TriggerEvent& e : _core.Step()) {
      const Key key(e.firstUser.id, e.secondUser.id);
      if (e.phase == kEnter) {
        ASSERT_TRUE(tracked.insert(key).second);
      } else if (e.phase == kExit) {
        ASSERT_EQ(tracked.erase(key), 1u);
      }
    }
    ASSERT_EQ(tracked, expected) << "step " << step;

    for (int r = 0; r < 20; ++r) {
      RayQuery query;
      // Starts above the volumes and points down at a slant, with a direction that is not of unit
      // length.
      query.ray = Ray{glm::vec3(pos(rng), 3.0f, pos(rng)), glm::vec3(pos(rng), -6.0f, pos(rng))};
      std::optional<std::pair<float, std::uint64_t>> nearest;
      for (std::size_t i = 0; i < descs.size(); ++i) {
        const std::optional<ShapeHit> hit =
            RaycastShape(query.ray, world(i), std::numeric_limits<float>::infinity());
        if (hit && (!nearest || hit->distance < nearest->first)) nearest = {hit->distance, i};
      }
      const std::optional<RayHit> found = _core.Raycast(query);
      ASSERT_EQ(found.has_value(), nearest.has_value()) << "step " << step << " ray " << r;
      if (!found) continue;
      EXPECT_EQ(found->user.id, nearest->second) << "step " << step << " ray " << r;
      EXPECT_NEAR(found->distance, nearest->first, 1e-3f);
      const glm::vec3 along = glm::normalize(query.ray.direction);
      // The point must lie at the reported distance along the unit direction, so both have to be
      // in world units even when the volume hit sits in a scaled space.
      EXPECT_LT(glm::length(found->point - (query.ray.origin + along * found->distance)), 1e-3f);
    }
  }

  // A space holding volumes stays; once empty it goes, and its handle is stale from then on.
  EXPECT_FALSE(_core.RemoveSpace(spaces[1]));
  // The default handle names the world, which can never be removed.
  EXPECT_FALSE(_core.RemoveSpace(SpaceHandle{}));
  for (std::size_t i = 0; i < handles.size(); ++i) {
    if (in[i] == 1) {
      ASSERT_TRUE(_core.RemoveVolume(handles[i]));
    }
  }
  EXPECT_TRUE(_core.RemoveSpace(spaces[1]));
  EXPECT_FALSE(_core.SetSpacePose(spaces[1], SpacePose{}).ok());
  VolumeDesc late = Standing(Box({0, 0, 0}), 999);
  late.space = spaces[1];
  // The shape is fine, so the refusal comes from the stale space handle alone.
  EXPECT_FALSE(_core.AddVolume(late).ok());
  EXPECT_EQ(_core.SpaceCount(), 2);
  // A NaN position, a quaternion of length zero, which is no rotation, and a scale of zero, which
  // would flatten every volume in the space.
  for (const SpacePose& bad : {SpacePose{glm::vec3(std::nanf("")), {1, 0, 0, 0}, 1.0f},
                               SpacePose{{}, {0, 0, 0, 0}, 1.0f}, SpacePose{{}, {1, 0, 0, 0}, 0.0f}}) {
    EXPECT_FALSE(_core.AddSpace(bad).ok());
    // Space 2 is still live, so it is the pose that gets refused here, not the handle.
    EXPECT_FALSE(_core.SetSpacePose(spaces[2], bad).ok());
  }
}

// One run of a stepper: `expected` holds the number of steps due after each entry of `deltas`, so
// the two lists have the same length.
struct StepperCase {
  std::string name;
  double step;
  int cap;
  std::vector<double> deltas;
  std::vector<int> expected;
};

TEST(FixedStepper, CountsStepsCarriesTimeAndCaps) {
  // In the 60 Hz case 1/60 is under 0.02, so the first frame gives no step; the second brings the
  // sum to 0.0333, giving one step with 0.0133 carried on. In the float case two times 0.01f add
  // up to just under 0.02 and must still count as a step. A stall of 1.0 is worth 50 steps but
  // gives the cap of 4, and the rest is not made up later. With a cap of 0, the 0.1 frame still
  // gives one step, not five.
  const std::vector<StepperCase> cases = {
      {"exact 50 Hz frames", 0.02, 8, {0.02, 0.02, 0.02}, {1, 1, 1}},
      {"60 Hz frames",
       0.02,
       8,
       {1 / 60.0, 1 / 60.0, 1 / 60.0, 1 / 60.0, 1 / 60.0, 1 / 60.0},
       {0, 1, 1, 1, 1, 1}},
      {"float frame times", 0.02, 8, {0.01f, 0.01f, 0.02f}, {0, 1, 1}},
      {"two steps in one frame", 0.02, 8, {0.05, 0.01}, {2, 1}},
      {"stall capped, excess dropped", 0.02, 4, {1.0, 0.01, 0.01}, {4, 0, 1}},
      {"bad deltas add nothing",
       0.02,
       8,
       {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.02},
       {0, 0, 0, 1}},
      {"a bad step length falls back to 50 Hz", 0.0, 0, {0.02, 0.1}, {1, 1}},
  };
  for (const StepperCase& c : cases) {
    FixedStepper stepper(c.step, c.cap);
    std::vector<int> got;
    for (double dt : c.deltas) got.push_back(stepper.Advance(dt));
    EXPECT_EQ(got, c.expected) << c.name;
    // Whatever happened, capped stalls and bad deltas included, less than one whole step may be
    // left over.
    EXPECT_LT(stepper.Accumulated(), stepper.StepSeconds()) << c.name;
  }
  FixedStepper second;
  int total = 0;
  // Rounding errors from 600 additions must not gain or lose a step over the whole run.
  for (int frame = 0; frame < 600; ++frame) total += second.Advance(1 / 60.0);
  EXPECT_EQ(total, 500) << "ten seconds at 60 frames a second make 500 steps";
}

}  // namespace
}  // namespace pw
