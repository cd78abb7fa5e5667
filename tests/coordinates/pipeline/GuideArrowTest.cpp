/*
 * Tests the arrow that leads a user along a path: a push by the main camera moves it half-way
 * toward the next odd entry, turns it to the odd entry after that and raises its index, until the
 * path runs out. Two tests call the trigger handlers directly on an arrow set up by Guide(), one
 * checks failing starts, and the last drives the handlers through PhysicsSystem with overlapping
 * boxes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "tests/coordinates/pipeline/PipelineFixture.h"

namespace pw {
namespace {

using testing::ListJson;
using testing::PathOf;

constexpr float kEps = 1e-4f;

class GuideArrowTest : public testing::PipelineFixture {
 protected:
  // A guide arrow under a fresh field, given a path of n entries (the path is kept by the test).
  GuideArrow& Guide(int n) {
    Build("{}");
    Result<Root> doc =
        ReadCoordinateFile("{\"arrow_coordinates\": " + ListJson(PathOf(n)) + "}", "path.json");
    // EXPECT, because the ASSERT macros return without a value and so do not compile in a function
    // that returns a reference.
    EXPECT_TRUE(doc.ok());
    path = std::move(doc->arrow_coordinates);
    // The field has to exist before the path arrives, because the arrow is placed under it.
    scene.modelProvider->PrepareField();
    scene.guideArrow->OnArrowsPopulated(path);
    return *scene.guideArrow;
  }
  Vec3 Forward() const { return scene.guideArrow->Object().Forward(); }
  // Both points are in field space. Entry k must not be where the arrow stands, or normalizing a
  // zero vector gives no direction.
  Vec3 Toward(int k) const {
    return glm::normalize(scene.guideArrow->PathPoint(k) - scene.guideArrow->Object().LocalPosition());
  }

  std::vector<CoordinateData> path;
};

TEST_F(GuideArrowTest, StepsHalfWayTowardTheOddEntriesUntilThePathEnds) {
  struct Expect {
    int index;
    std::optional<int> towards;  // the entry approached half-way, if the step moved
    std::optional<int> faces;    // the entry faced afterwards, if the heading changed
  };
  struct Case {
    int n;
    std::vector<Expect> steps;
  };
  // With five entries the first push goes toward entry 1 and faces 3, the second goes toward 3 but
  // finds no entry 5 to face, and the third moves nothing and raises the index just from 4 to 5,
  // the path's length, where it stays.
  const Case cases[] = {
      {2, {{2, 1, {}}, {2, {}, {}}}},
      {6, {{2, 1, 3}, {4, 3, 5}, {6, 5, {}}, {6, {}, {}}}},
      {5, {{2, 1, 3}, {4, 3, {}}, {5, {}, {}}, {5, {}, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    GuideArrow& guide = Guide(c.n);
    SceneObject& arrow = guide.Object();
    EXPECT_EQ(arrow.Parent(), Field());
    EXPECT_TRUE(arrow.Child(0)->ActiveSelf());
    EXPECT_EQ(guide.index, 0);
    EXPECT_EQ(arrow.LocalPosition(), guide.PathPoint(0));
    EXPECT_EQ(guide.PathPoint(0).y, 0.2f);
    EXPECT_LT(glm::length(Forward() - Toward(1)), kEps);
    EXPECT_TRUE(log->Contains("GuideArrow: OnArrowsPopulated "));

    int stepNumber = 0;
    for (const Expect& e : c.steps) {
      SCOPED_TRACE(++stepNumber);
      const Vec3 before = arrow.LocalPosition();
      const Vec3 forwardBefore = Forward();
      const Vec3 aimBefore = guide.nextPosDummy->LocalPosition();
      // Entering and staying take turns, so both handlers are held to the same sequence of steps.
      if (stepNumber % 2)
        guide.OnTriggerEnteredBy(*camera);
      else
        guide.OnTriggerStayedBy(*camera);
      EXPECT_EQ(guide.index, e.index);
      // The midpoint is taken from where the arrow stands now, so it stops short of the entry and
      // its position depends on the pushes before.
      const Vec3 expected = e.towards ? (before + guide.PathPoint(*e.towards)) * 0.5f : before;
      EXPECT_LT(glm::length(arrow.LocalPosition() - expected), kEps);
      if (e.faces) {
        EXPECT_LT(glm::length(Forward() - Toward(*e.faces)), kEps);
        EXPECT_EQ(guide.nextPosDummy->LocalPosition(), guide.PathPoint(*e.faces));
      } else {
        EXPECT_LT(glm::length(Forward() - forwardBefore), kEps);
        EXPECT_EQ(guide.nextPosDummy->LocalPosition(), aimBefore);
      }
    }
  }
  EXPECT_FALSE(HasError(""));
}

TEST_F(GuideArrowTest, OnlyTheMainCameraTagPushes) {
  GuideArrow& guide = Guide(6);
  SceneObject& other = world->CreateObject("other");
  // Wrong case and a trailing blank are in the list because the tag has to match exactly.
  for (const char* tag : {"maincamera", "MainCamera ", "Player", "guide", "Untagged"}) {
    other.SetTag(tag);
    guide.OnTriggerEnteredBy(other);
    guide.OnTriggerStayedBy(other);
  }
  EXPECT_EQ(guide.index, 0);
  EXPECT_EQ(guide.Object().LocalPosition(), guide.PathPoint(0));
  other.SetTag("MainCamera");
  guide.OnTriggerStayedBy(other);
  EXPECT_EQ(guide.index, 2);
}

TEST_F(GuideArrowTest, WithoutAProviderOrWithAShortPathTheStartFails) {
  Build("{}");
  scene.modelProvider->PrepareField();
  std::vector<CoordinateData> one(1);
  EXPECT_THROW(scene.guideArrow->OnArrowsPopulated(one), std::runtime_error);
  EXPECT_EQ(scene.guideArrow->Object().LocalPosition(), Vec3(0.0f, 0.2f, 0.0f));  // entry 0 was reached
  // Two entries are enough for a start, so the failure below comes from the cleared provider
  // reference.
  scene.guideArrow->modelProvider = Ref<ModelProvider>();
  std::vector<CoordinateData> two(2);
  EXPECT_THROW(scene.guideArrow->OnArrowsPopulated(two), std::runtime_error);
}

// Through the physics service: the camera's volume entering the arrow's trigger volume pushes it once, and
// staying inside pushes it again on every fixed step, until the path ends.
TEST_F(GuideArrowTest, EnteringAndStayingInTheVolumePushOncePerPhysicsStep) {
  auto physics = std::make_unique<PhysicsSystem>(*world);
  Build("{\"arrow_coordinates\": " + ListJson(PathOf(6)) + "}",
        DefaultCoordinateTemplates(DefaultTriggerVolumes()));
  BoxCollider& user = camera->AddComponent<BoxCollider>();
  user.size = Vec3(50.0f);  // large enough to keep overlapping while the arrow walks
  camera->AddComponent<KinematicBody>();
  scene.modelProvider->OnUserAnchored(&MakeAnchor({0, 0, 0}));
  GuideArrow& guide = *scene.guideArrow;
  ASSERT_EQ(guide.index, 0);
  // Ten times the box's size away, so the first steps begin without overlap and the later move
  // counts as an entry.
  camera->SetPosition(guide.Object().Position() +
                      Vec3(500.0f, 0.0f, 0.0f));  // recentering put it above the arrow
  ASSERT_NE(guide.Object().GetComponent<BoxCollider>(), nullptr);

  Step(2, 0.02f);
  EXPECT_EQ(guide.index, 0);  // no overlap, no push
  camera->SetPosition(guide.Object().Position() + Vec3(0.0f, 1.0f, 0.0f));
  std::vector<int> indices;
  for (int frame = 0; frame < 5; ++frame) {
    Step(1, 0.02f);  // one fixed step a frame
    indices.push_back(guide.index);
  }
  // The first frame gives 2 and not 4, so the step that reports entering does not also report
  // staying.
  EXPECT_EQ(indices, (std::vector<int>{2, 4, 6, 6, 6}));
  EXPECT_FALSE(HasError(""));
  physics.reset();
}

}  // namespace
}  // namespace pw
