#include "guidance/GuideArrowManager.h"

#include <gtest/gtest.h>

#include "entry/FieldManager.h"
#include "guidance/Templates.h"
#include "tests/guidance/GuidanceFixture.h"

namespace pw {
namespace {

using State = GuideArrowManager::ArrowMovementState;
constexpr float kEps = 1e-4f;
constexpr const char* kArrived = "moveArrowSmoothlyCompleted ";

// Point i at authored (0.5 i, 3, i): field space (0.5 i, 0.2, -i), 1.118 units apart.
ArrowsData ZigPath(int count) {
  ArrowsData d;
  d.name = "m0arrow";
  for (int i = 0; i < count; ++i)
    d.arrowDatas.push_back({0.5f * static_cast<float>(i), 3.0f, static_cast<float>(i)});
  return d;
}

void ExpectNear(Vec3 a, Vec3 b, float eps = kEps) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class GuideArrowManagerTest : public testing::GuidanceFixture {
 protected:
  void SetUp() override {
    // A field moved, turned and halved: every position of the arrow is local to it.
    field = &world->CreateObject("Field");
    field->SetPositionAndRotation({10.0f, 0.0f, 5.0f}, AngleAxis(30.0f, kWorldUp));
    field->SetLocalScale(Vec3(0.5f));
    SceneObject& holder = world->CreateObject("FieldManager");
    fieldManager = &holder.AddComponent<FieldManager>();
    fieldManager->_field = Ref<SceneObject>(field);
    SceneObject& managerObject = world->CreateObject("GuideArrowManager");
    manager = &managerObject.AddComponent<GuideArrowManager>();
    manager->_fieldManager = Ref<FieldManager>(fieldManager);
    manager->_guideArrowPrefab = GuideArrowTemplate();
    Step();  // the manager starts: the arrow exists from here on
  }

  SceneObject& Arrow() const { return *manager->_guideArrow; }
  // Expects the arrow to stand on point `on` and face point `facing` (in the world, with world up).
  void ExpectOnFacing(int on, int facing) const {
    ExpectNear(Arrow().LocalPosition(), manager->PathPoint(on));
    Vec3 toward = glm::normalize(field->TransformPoint(manager->PathPoint(facing)) - Arrow().Position());
    ExpectNear(Arrow().Forward(), toward);
    ExpectNear(manager->_nextDummy->LocalPosition(), manager->PathPoint(facing));
  }
  // Steps until the stage ends; returns the number of frames it took (-1 if it never did).
  int StepsToComplete(int limit = 500) {
    for (int i = 1; i <= limit; ++i) {
      Step();
      if (manager->arrowMovementState == State::Completed) return i;
    }
    return -1;
  }

  SceneObject* field = nullptr;
  FieldManager* fieldManager = nullptr;
  GuideArrowManager* manager = nullptr;
};

TEST_F(GuideArrowManagerTest, LoadingPlacesTheArrowOnPointZeroFacingPointOne) {
  EXPECT_EQ(Arrow().Parent(), field);
  EXPECT_EQ(manager->_nextDummy->Parent(), field);
  EXPECT_TRUE(Arrow().CompareTag("guide"));
  manager->OnArrowsLoaded(ZigPath(12));
  EXPECT_TRUE(log->Contains("onArrowsLoaded 12"));
  ExpectOnFacing(0, 1);
  EXPECT_EQ(manager->PathPoint(3), Vec3(1.5f, 0.2f, -3.0f));  // the record's y is not used
  EXPECT_EQ(manager->index, 0);
  EXPECT_EQ(manager->arrowMovementState, State::None);
}

TEST_F(GuideArrowManagerTest, StagesWalkFivePointsEachFrameExactly) {
  manager->OnArrowsLoaded(ZigPath(12));
  manager->MoveArrow();
  EXPECT_EQ(manager->arrowMovementState, State::Ongoing);
  EXPECT_EQ(log->Count(kArrived), 1);  // the move to point 0 arrives at once
  // Each of the moves to points 1..4 lands in its 6th step (1.118 units at 0.2 per step) and arrives in its
  // 7th, which is also the first step of the next move: 6 frames per point.
  EXPECT_EQ(StepsToComplete(), 24);
  ExpectOnFacing(4, 5);
  EXPECT_EQ(manager->index, 5);
  EXPECT_EQ(log->Count(kArrived), 5);

  manager->MoveArrow();
  EXPECT_EQ(StepsToComplete(), 30);  // points 5..9: the first move starts on point 4, one point away
  ExpectOnFacing(9, 10);
  EXPECT_EQ(manager->index, 10);
  EXPECT_EQ(log->Count(kArrived), 10);
}

TEST_F(GuideArrowManagerTest, ArrivalIsTakenTheStepAfterLanding) {
  ArrowsData d;
  d.arrowDatas = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  manager->OnArrowsLoaded(d);
  manager->MoveArrow();  // move 0 arrives at once; move 1 takes its first step now (0.2 units)
  ExpectNear(Arrow().LocalPosition(), {0.2f, 0.2f, 0.0f});
  Step(3);
  ExpectNear(Arrow().LocalPosition(), {0.8f, 0.2f, 0.0f});
  Step();  // 5th step: lands exactly on the target, not yet arrived
  EXPECT_EQ(Arrow().LocalPosition(), Vec3(1.0f, 0.2f, 0.0f));
  EXPECT_EQ(log->Count(kArrived), 1);
  EXPECT_EQ(manager->index, 1);
  Step();  // 6th step: the arrival, and the next move's first step
  EXPECT_EQ(log->Count(kArrived), 2);
  EXPECT_EQ(manager->index, 2);
  ExpectNear(Arrow().LocalPosition(), {1.2f, 0.2f, 0.0f});
}

TEST_F(GuideArrowManagerTest, ArrivalThreshold) {
  struct Case {
    float offset;
    bool arrivesAtOnce;
  };
  for (Case c : {Case{0.0009f, true}, Case{0.0011f, false}}) {
    SCOPED_TRACE(c.offset);
    manager->arrowMovementState = State::None;
    log->Clear();
    manager->OnArrowsLoaded(ZigPath(12));
    Arrow().SetLocalPosition(manager->PathPoint(0) + Vec3(c.offset, 0.0f, 0.0f));
    manager->MoveArrow();
    EXPECT_EQ(log->Count(kArrived), c.arrivesAtOnce ? 1 : 0);
    if (c.arrivesAtOnce) {
      EXPECT_EQ(manager->index, 1);
    }
    Step();
    EXPECT_EQ(log->Count(kArrived), 1);
    world->StopRoutinesOf(*manager);
  }
}

TEST_F(GuideArrowManagerTest, MoveArrowWhileOngoingIsDropped) {
  manager->OnArrowsLoaded(ZigPath(12));
  manager->MoveArrow();
  Step(7);
  manager->MoveArrow();
  manager->MoveArrow();
  EXPECT_EQ(StepsToComplete(), 24 - 7);
  EXPECT_EQ(manager->index, 5);
  Vec3 rest = Arrow().LocalPosition();
  Step(50);
  EXPECT_EQ(Arrow().LocalPosition(), rest);  // nothing further until the next MoveArrow
  EXPECT_EQ(log->Count(kArrived), 5);
  EXPECT_EQ(world->RoutineCount(), 0u);
}

TEST_F(GuideArrowManagerTest, RestartAfterAStageWalksFromTheStartAgain) {
  manager->OnArrowsLoaded(ZigPath(12));
  manager->MoveArrow();
  StepsToComplete();
  UIManager::RestartAR.Raise();
  ExpectOnFacing(0, 1);
  EXPECT_EQ(manager->index, 0);
  EXPECT_EQ(manager->arrowMovementState, State::Completed);
  manager->MoveArrow();
  EXPECT_EQ(StepsToComplete(), 24);
  ExpectOnFacing(4, 5);
}

TEST_F(GuideArrowManagerTest, RestartDuringAGlideStopsTheStageOnTheStart) {
  manager->OnArrowsLoaded(ZigPath(12));
  manager->MoveArrow();
  ASSERT_TRUE(StepUntil([&] { return manager->index == 3; }, 100, 0.1f));
  Step(2);  // gliding toward point 3
  UIManager::RestartAR.Raise();
  ExpectOnFacing(0, 1);
  EXPECT_EQ(manager->index, 0);
  EXPECT_EQ(manager->arrowMovementState, State::None);

  // The stopped stage moves nothing more: the arrow waits on the start for the visitor.
  const int arrived = log->Count(kArrived);
  Step(30, 0.1f);
  ExpectOnFacing(0, 1);
  EXPECT_EQ(log->Count(kArrived), arrived);

  // The next stage walks from the start as the first one did.
  manager->MoveArrow();
  EXPECT_EQ(StepsToComplete(), 24);
  ExpectOnFacing(4, 5);
  EXPECT_EQ(manager->index, 5);
}

TEST_F(GuideArrowManagerTest, EndOfPathRestsOnTheLastPointKeepingItsHeading) {
  struct Case {
    int points;
    int lastIndex;
  };
  for (Case c : {Case{7, 7}, Case{10, 10}, Case{6, 6}}) {
    SCOPED_TRACE(c.points);
    manager->arrowMovementState = State::None;
    manager->OnArrowsLoaded(ZigPath(c.points));
    manager->MoveArrow();
    StepsToComplete();
    manager->MoveArrow();
    ASSERT_NE(StepsToComplete(), -1);
    int last = c.points - 1;
    // On the last point, still facing it from the point before (heading and aim point kept).
    ExpectNear(Arrow().LocalPosition(), manager->PathPoint(last));
    Vec3 heading = glm::normalize(field->TransformPoint(manager->PathPoint(last)) -
                                  field->TransformPoint(manager->PathPoint(last - 1)));
    ExpectNear(Arrow().Forward(), heading);
    ExpectNear(manager->_nextDummy->LocalPosition(), manager->PathPoint(last));
    EXPECT_EQ(manager->index, c.lastIndex);

    // Later stages have nothing to walk: they end at once, and nothing moves.
    int arrivals = log->Count(kArrived);
    manager->MoveArrow();
    EXPECT_EQ(manager->arrowMovementState, State::Completed);
    Step(10);
    EXPECT_EQ(log->Count(kArrived), arrivals);
    ExpectNear(Arrow().LocalPosition(), manager->PathPoint(last));
    EXPECT_EQ(world->RoutineCount(), 0u);
  }
}

TEST_F(GuideArrowManagerTest, NoPathOrAShortPathMovesNothing) {
  Quat before = Arrow().LocalRotation();
  manager->MoveArrow();  // before any path
  EXPECT_EQ(manager->arrowMovementState, State::None);
  EXPECT_EQ(world->RoutineCount(), 0u);

  ArrowsData empty;
  manager->OnArrowsLoaded(empty);
  EXPECT_TRUE(log->Contains("onArrowsLoaded 0"));
  manager->MoveArrow();
  EXPECT_EQ(manager->arrowMovementState, State::None);

  ArrowsData one;
  one.arrowDatas = {{2.0f, 0.0f, 3.0f}};
  manager->OnArrowsLoaded(one);
  EXPECT_EQ(Arrow().LocalPosition(), Vec3(2.0f, 0.2f, -3.0f));  // placed on it, not turned
  EXPECT_EQ(Arrow().LocalRotation(), before);
  manager->MoveArrow();
  Step(5);
  EXPECT_EQ(manager->arrowMovementState, State::None);
  EXPECT_EQ(log->Count(kArrived), 0);
}

TEST_F(GuideArrowManagerTest, ASecondPathReplacesTheFirstWithoutChangingTheState) {
  manager->OnArrowsLoaded(ZigPath(12));
  manager->MoveArrow();
  StepsToComplete();
  ArrowsData other;
  other.arrowDatas = {{-1, 0, -1}, {-1, 0, -3}, {-2, 0, -5}};
  manager->OnArrowsLoaded(other);
  ExpectOnFacing(0, 1);
  EXPECT_EQ(manager->PathPoint(0), Vec3(-1.0f, 0.2f, 1.0f));
  EXPECT_EQ(manager->index, 0);
  EXPECT_EQ(manager->arrowMovementState, State::Completed);
}

TEST(GuideArrowManagerStart, APathThatArrivesBeforeTheStartIsAppliedAtTheStart) {
  {
    World world;
    SceneObject& field = world.CreateObject("Field");
    FieldManager& fieldManager = world.CreateObject("FieldManager").AddComponent<FieldManager>();
    fieldManager._field = Ref<SceneObject>(field);
    GuideArrowManager& manager = world.CreateObject("Guide").AddComponent<GuideArrowManager>();
    manager._fieldManager = Ref<FieldManager>(fieldManager);
    manager._guideArrowPrefab = GuideArrowTemplate();
    manager.OnArrowsLoaded(ZigPath(3));
    manager.MoveArrow();  // no arrow yet: nothing to move
    EXPECT_EQ(manager.arrowMovementState, State::None);
    world.Step(0.1f);
    ASSERT_TRUE(manager._guideArrow);
    EXPECT_EQ(manager._guideArrow->LocalPosition(), manager.PathPoint(0));
  }
  EXPECT_TRUE(UIManager::RestartAR.Empty());
}

}  // namespace
}  // namespace pw
