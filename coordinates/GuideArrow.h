#pragma once
// The guide arrow of the coordinate pipeline: a floating arrow that leads the user along the file's walking
// path. It takes the path from NearArrowEventManager::OnArrowsPopulated (subscribed while enabled), registers
// its object with the provider (which hangs it under the field and shows its first child, the visible
// arrow), makes its aim point under the field and starts at entry 0 facing entry 1, 0.2 above the field.
//
// Each push (the object tagged "MainCamera" entering or staying in the arrow's trigger volume, once per
// physics step) moves it half-way toward the next odd entry and turns it toward the odd entry after that:
// from index i it moves half-way to P(i + 1), ends at index i + 2 and faces P(i + 3). A step whose facing
// entry does not exist keeps the heading; the step from index n - 1 only sets the index to n; later steps
// do nothing.
//
// The end of the path. The arrow comes to rest about two entries short of the last one, and a path arrow is
// marked when the arrow leaves it: the path arrows its volume still holds there would never be marked. So the
// arrow keeps count of the path arrows its volume holds, and the step that brings it to the end of the path
// marks them, as it does every path arrow its volume meets afterwards.
//
// The arrow object outlives restarts: the provider detaches it and hides its visible child, the aim point
// goes with the field, and the arrow waits (pushes do nothing) until the next path brings it back to entry 0.
#include <string>
#include <vector>

#include "channels/Tags.h"
#include "coordinates/CoordinateData.h"
#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class Arrow;
class ModelProvider;
class SceneObject;

class GuideArrow : public Component {
 public:
  Ref<ModelProvider> modelProvider;  // authoring data
  int index = 0;
  const float guideArrowY = 0.2f;
  // The path received: the sender's own list (the provider's document), not a copy.
  const std::vector<CoordinateData>* arrowCoordinates = nullptr;
  Ref<SceneObject> nextPosDummy;  // the aim point, under the field
  const std::string _collisionTag = tags::kMainCamera;

  // Fails (ending the field build) without a provider or with a path of fewer than two entries.
  void OnArrowsPopulated(const std::vector<CoordinateData>& path);
  void SetInitialLocation();
  void SetRotation();
  void MoveArrow();

  // Trigger reactions: `other` (the object of the volume that entered or stays) pushes the arrow when its tag
  // is exactly "MainCamera"; a path arrow (an Arrow on `other`) is counted in while it holds the arrow's volume.
  void OnTriggerEnteredBy(SceneObject& other);
  void OnTriggerStayedBy(SceneObject& other);
  void OnTriggerExitedBy(SceneObject& other);
  void OnTriggerEntered(Collider& other) override;
  void OnTriggerStayed(Collider& other) override;
  void OnTriggerExited(Collider& other) override;

  // Guiding, at the end of the path: the step that found no further entry to walk to has been taken.
  bool AtPathEnd() const;

  // P(k): entry k of the path in the field's frame, at the arrow's height; fails when there is no entry k.
  Vec3 PathPoint(int k) const;

  void OnEnabled() override;
  void OnDisabled() override;

 private:
  int PathSize() const;
  bool Waiting() const;
  void MarkArrowsHeld();

  std::vector<Ref<Arrow>> _arrowsHeld;  // the path arrows whose volumes hold the arrow's own
};

}  // namespace pw
