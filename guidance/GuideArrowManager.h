#pragma once
// The guide arrow: a floating arrow under the field that rests on one point of the arrow path, facing the
// next, and glides ahead through the next stretch of five points each time the user walks into it.
//
// Point i of the path stands at the field-space position (x, 0.2, -z) of arrowDatas[i]; every position set
// here is local to the field, so the arrow follows the field's anchoring, recentering and scale.
//
// A stage (MoveArrowNew) makes point moves (MoveArrowSmoothly) until the index it reaches is a multiple of
// five. A point move glides at 2 field units per second, one step per frame, and takes its arrival at the
// beginning of the step after the one that landed on the target; on arrival it faces the following point
// and advances the index. While the arrow is hidden with the field (its anchor is not tracked), a point move
// holds where it stands and goes on once the field shows again: a marker is marked only by a guide arrow that
// leaves it while both are shown, so a stage that went on unseen would leave the markers it glided past
// unmarked for good.
//
// The limits of the path:
//   - the last point has no point after it to face: arriving there keeps the heading (and the aim point
//     _nextDummy where it was), the arrow comes to rest on it and the stage ends Completed; later stages
//     move nothing and end Completed at once;
//   - a path of one point places the arrow on it without turning it;
//   - MoveArrow before any path, on a path of fewer than two points, or before the arrow exists (the
//     component has not started yet) does nothing.
#include <cstdint>
#include <optional>

#include "content/Records.h"
#include "platform/core/Math.h"
#include "platform/routines/Routine.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Template.h"

namespace pw {

class FieldManager;
class SceneObject;

class GuideArrowManager : public Component {
 public:
  enum class ArrowMovementState { Ongoing = 0, Completed = 1, None = 2 };
  static constexpr std::int32_t kStageLength = 5;  // the points a stage glides through

  Template _guideArrowPrefab;             // authoring data: the guide arrow's template
  Ref<FieldManager> _fieldManager;        // authoring data: the field controller
  std::optional<ArrowsData> _arrowsData;  // the last path notification's path; absent until then
  std::int32_t index = 0;                 // the point the next point move goes to
  const float guideArrowY = 0.2f;         // the arrow's height above the field plane, in field space
  Ref<SceneObject> _guideArrow;
  Ref<SceneObject> _nextDummy;  // an empty child of the field on the point the arrow faces
  ArrowMovementState arrowMovementState = ArrowMovementState::None;

  // Target of the arrow loader's completion: logs "onArrowsLoaded <count>", keeps a copy of the path
  // (replacing any earlier one) and places the arrow at its start.
  void OnArrowsLoaded(const ArrowsData& arrowsData);
  // Places the arrow on point 0 facing point 1 and resets index to 0. Also the restart's listener: a stage
  // in progress stops where it is (it would otherwise glide the arrow back across the field from the start
  // and mark arrows the visitor never passed), and the movement state returns to None.
  void SetInitialLocation();
  // Asks for the next stage; dropped (not queued) while a stage is walking.
  void MoveArrow();

  // Field-space position of path point i (no bounds check: callers keep i inside the path).
  Vec3 PathPoint(std::int32_t i) const;

  void OnEnabled() override;
  void OnStarted() override;
  void OnDisabled() override;

 private:
  int PointCount() const;
  void SetRotation();
  Routine MoveArrowNew();
  Routine MoveArrowSmoothly(Vec3 targetPos);

  RoutineHandle _stage;  // the stage in progress, if any
};

}  // namespace pw
