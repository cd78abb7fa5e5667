#include "guidance/GuideArrowManager.h"

#include <string>

#include "channels/Channels.h"
#include "entry/FieldManager.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

namespace {
constexpr float kSpeed = 2.0f;              // field units per second
constexpr float kArrivalDistance = 0.001f;  // a remaining distance up to this counts as arrived
}  // namespace

void GuideArrowManager::OnEnabled() {
  UIManagerChannels::RestartAR.Add<&GuideArrowManager::SetInitialLocation>(this);
}

void GuideArrowManager::OnDisabled() {
  UIManagerChannels::RestartAR.Remove<&GuideArrowManager::SetInitialLocation>(this);
}

void GuideArrowManager::OnStarted() {
  World& world = GetWorld();
  Log& log = world.GetLog();
  if (_guideArrowPrefab) {
    world.Guard([&] { _guideArrow = Ref<SceneObject>(world.Instantiate(_guideArrowPrefab)); });
  } else {
    log.Error("GuideArrowManager: no guide arrow template is set; there is no guide arrow");
  }
  _nextDummy = Ref<SceneObject>(world.CreateObject("GuideArrowNextDummy"));
  if (auto* field = _fieldManager.Get()) {
    if (auto* arrow = _guideArrow.Get()) field->AddChild(*arrow);
    field->AddChild(*_nextDummy);
  } else {
    log.Error("GuideArrowManager: no FieldManager is set; the guide arrow stays outside the field");
  }
  // A path that arrived before the arrow existed is applied now.
  if (_arrowsData) SetInitialLocation();
}

int GuideArrowManager::PointCount() const {
  return _arrowsData ? static_cast<int>(_arrowsData->arrowDatas.size()) : 0;
}

Vec3 GuideArrowManager::PathPoint(std::int32_t i) const {
  const ArrowData& a = _arrowsData->arrowDatas[static_cast<std::size_t>(i)];
  return {a.x, guideArrowY, a.GetZ()};
}

void GuideArrowManager::OnArrowsLoaded(const ArrowsData& arrowsData) {
  GetWorld().GetLog().Info("onArrowsLoaded " + std::to_string(arrowsData.arrowDatas.size()));
  _arrowsData = arrowsData;
  SetInitialLocation();
}

void GuideArrowManager::SetInitialLocation() {
  if (arrowMovementState == ArrowMovementState::Ongoing) {
    StopRoutine(_stage);
    arrowMovementState = ArrowMovementState::None;
  }
  _stage = {};
  index = 0;
  SceneObject* arrow = _guideArrow.Get();
  if (!arrow || PointCount() < 1) return;
  arrow->SetLocalPosition(PathPoint(0));
  SetRotation();
}

void GuideArrowManager::SetRotation() {
  SceneObject* arrow = _guideArrow.Get();
  SceneObject* dummy = _nextDummy.Get();
  // On the last point there is nothing after it to face: the heading and the aim point stay.
  if (!arrow || !dummy || index + 1 >= PointCount()) return;
  dummy->SetLocalPosition(PathPoint(index + 1));
  arrow->LookAt(*dummy, kWorldUp);
}

void GuideArrowManager::MoveArrow() {
  if (arrowMovementState == ArrowMovementState::Ongoing) return;  // dropped, not queued
  if (PointCount() < 2 || !_guideArrow) return;
  if (index >= PointCount()) {
    // At the end of the path there is nothing left to walk: the stage would end at once.
    arrowMovementState = ArrowMovementState::Completed;
    return;
  }
  // The state is set before the launch: a stage that ends in its first step (nothing left to walk) must
  // leave Completed behind, not Ongoing.
  arrowMovementState = ArrowMovementState::Ongoing;
  _stage = StartRoutine(MoveArrowNew());
}

Routine GuideArrowManager::MoveArrowNew() {
  while (true) {
    if (index < PointCount()) {
      co_await MoveArrowSmoothly(PathPoint(index));
    }
    // The end of the path ends the stage too; the arrow rests on the last point.
    if (!_guideArrow || index % kStageLength == 0 || index >= PointCount()) break;
  }
  arrowMovementState = ArrowMovementState::Completed;
}

Routine GuideArrowManager::MoveArrowSmoothly(Vec3 targetPos) {
  while (true) {
    SceneObject* arrow = _guideArrow.Get();
    if (!arrow) co_return;
    if (!arrow->ActiveInHierarchy()) {
      // The field is hidden (its anchor is not tracked): the stage holds where it is, so that the arrow
      // passes the markers still ahead of it, and marks them, once the field is back.
      co_await NextFrame{};
      continue;
    }
    Vec3 position = arrow->LocalPosition();
    float distance = glm::distance(position, targetPos);
    if (distance <= kArrivalDistance) break;
    float step = kSpeed * GetWorld().DeltaTime();
    arrow->SetLocalPosition(distance <= step ? targetPos
                                             : position + (targetPos - position) * (step / distance));
    co_await NextFrame{};
  }
  GetWorld().GetLog().Info("moveArrowSmoothlyCompleted ");
  _guideArrow->SetLocalPosition(targetPos);
  SetRotation();
  ++index;
}

}  // namespace pw
