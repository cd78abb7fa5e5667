// The visitor finds what it taps and what it walks toward only through the program's hooks: objects that
// carry the tags a scene happens to use mean nothing to it.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include "platform/sim/Visitor.h"
#include "tests/platform/sim/SimFixture.h"

namespace pw::testing {
namespace {

class VisitorTest : public SimFixture {
 protected:
  VisitorTest() { Look({0.0f, 1.5f, 0.0f}, {0.0f, 0.0f, 1.5f}); }

  SceneObject& Place(const char* name, const char* tag, const Vec3& at) {
    SceneObject& o = world->CreateObject(name);
    if (tag != nullptr) o.SetTag(tag);
    o.SetPosition(at);
    return o;
  }
  float FloorDistance(const Vec3& to) const {
    const Vec3 p = camera->Object().Position();
    return glm::length(Vec2(to.x - p.x, to.z - p.z));
  }
};

TEST_F(VisitorTest, WalksTowardTheTargetItsHookGivesAndIgnoresTaggedObjects) {
  const Vec3 beaconAt{0.0f, 0.0f, 3.0f};
  SceneObject& beacon = Place("Beacon", nullptr, beaconAt);
  Place("Tagged guide", "guide", {-3.0f, 0.0f, -3.0f});
  sim::VisitorHooks hooks;
  hooks.walkTarget = [&beacon] { return &beacon; };
  sim::Visitor visitor(*world, std::move(hooks));

  const float before = FloorDistance(beaconAt);
  Step(20);
  EXPECT_EQ(visitor.GetState(), sim::Visitor::State::Walking);
  EXPECT_EQ(visitor.Placements(), 1);
  EXPECT_LT(FloorDistance(beaconAt), before - 1.0f);  // 2 s at 1.2 m/s, turning first
}

TEST_F(VisitorTest, WhereAWalkStoppedNamesTheTargetAsTheProgramCallsIt) {
  struct Case {
    const char* name;  // nullptr: the program gives no name
    const char* line;
  };
  for (const Case& c :
       {Case{nullptr, "the visitor is walking toward its target at (0.000, 3.000) from ("},
        Case{"the beacon", "the visitor is walking toward the beacon at (0.000, 3.000) from ("}}) {
    SCOPED_TRACE(c.line);
    SceneObject& beacon = Place("Beacon", nullptr, {0.0f, 0.0f, 3.0f});
    sim::VisitorHooks hooks;
    hooks.walkTarget = [&beacon] { return &beacon; };
    if (c.name != nullptr) hooks.walkTargetName = c.name;
    sim::Visitor visitor(*world, std::move(hooks));
    Step(5);
    ASSERT_EQ(visitor.GetState(), sim::Visitor::State::Walking);
    EXPECT_EQ(visitor.Where().rfind(c.line, 0), 0u) << visitor.Where();
    world->Destroy(beacon);
  }
}

TEST_F(VisitorTest, WithoutHooksTheScenesTagsFindNothing) {
  Place("Indicator", "taphere", {0.0f, 0.0f, 1.5f});  // in view, where a person would tap it
  Place("Guide", "guide", {0.0f, 0.0f, 3.0f});
  sim::Visitor visitor(*world, {});
  const Vec3 start = camera->Object().Position();
  Step(30);
  EXPECT_EQ(visitor.GetState(), sim::Visitor::State::Scanning);
  EXPECT_EQ(visitor.Taps(), 0);
  EXPECT_EQ(visitor.Placements(), 0);
  EXPECT_FLOAT_EQ(FloorDistance({start.x, 0.0f, start.z}), 0.0f);
}

TEST_F(VisitorTest, TapsThePlacementIndicatorItsHookGives) {
  SceneObject& ring = Place("Ring", nullptr, {0.0f, 0.0f, 1.5f});
  sim::VisitorHooks hooks;
  hooks.placementIndicator = [&ring] { return &ring; };
  sim::Visitor visitor(*world, std::move(hooks));
  Step(30);  // it sees the ring, takes a moment, taps, and taps again while nothing happens
  EXPECT_EQ(visitor.GetState(), sim::Visitor::State::Scanning);
  EXPECT_GE(visitor.Taps(), 1);
}

}  // namespace
}  // namespace pw::testing
