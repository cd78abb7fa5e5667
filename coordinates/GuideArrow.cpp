/*
 * Walks one arrow along a received path, driven by trigger events. A new path resets the index and
 * the pose; from then on each event from the camera's object runs one MoveArrow step. The index
 * and the aim point carry the progress between steps, and nothing moves while Waiting holds.
 * Alongside, the enter and exit events keep the list of path arrows that the last step marks.
 */
#include "coordinates/GuideArrow.h"

#include <algorithm>

#include "coordinates/Arrow.h"
#include "coordinates/ModelProvider.h"
#include "coordinates/NearArrowEventManager.h"
#include "coordinates/PipelineSupport.h"
#include "platform/core/NumberFormat.h"
#include "platform/physics/Collider.h"
#include "platform/scene/World.h"

namespace pw {

void GuideArrow::OnEnabled() {
  NearArrowEventManager::OnArrowsPopulated.Add<&GuideArrow::OnArrowsPopulated>(this);
}
void GuideArrow::OnDisabled() {
  NearArrowEventManager::OnArrowsPopulated.Remove<&GuideArrow::OnArrowsPopulated>(this);
}

int GuideArrow::PathSize() const {
  return arrowCoordinates ? static_cast<int>(arrowCoordinates->size()) : 0;
}

bool GuideArrow::Waiting() const {
  // No path yet, or a restart took the aim point (and the field) away. The path itself lives in the
  // provider's document, so without the provider the kept list is no longer to be trusted.
  SceneObject* aim = nextPosDummy.Get();
  return !arrowCoordinates || !modelProvider || !aim || aim->IsDestroyPending();
}

Vec3 GuideArrow::PathPoint(int k) const {
  // With a one-entry path the start pose gets entry 0, then SetRotation asks for entry 1 and fails
  // here.
  if (k < 0 || k >= PathSize())
    FailStep("GuideArrow: the path has no entry " + FormatCount(k) + " (it has " + FormatCount(PathSize()) +
             " entries; the start pose needs entries 0 and 1)");
  const CoordinateData& entry = (*arrowCoordinates)[static_cast<std::size_t>(k)];
  return {entry.GetX(), guideArrowY, entry.GetZ()};
}

void GuideArrow::OnArrowsPopulated(const std::vector<CoordinateData>& path) {
  GetWorld().GetLog().Info("GuideArrow: OnArrowsPopulated ");
  arrowCoordinates = &path;
  _arrowsHeld.clear();  // those of an earlier field went with it
  ModelProvider* provider = modelProvider.Get();
  if (!provider) FailStep("GuideArrow: modelProvider is not set");
  provider->AttachGuidanceArrow(Object());
  SceneObject& aim = GetWorld().CreateObject("nextPosDummy");
  nextPosDummy = Ref<SceneObject>(aim);
  // The aim point must hang under the field before the start pose is set, since SetRotation places
  // it in local coordinates and reads back its world position.
  provider->AttachChild(aim);
  SetInitialLocation();
}

void GuideArrow::SetInitialLocation() {
  index = 0;
  Object().SetLocalPosition(PathPoint(0));
  SetRotation();
}

void GuideArrow::SetRotation() {
  SceneObject* aim = nextPosDummy.Get();
  if (!aim) FailStep("GuideArrow: there is no aim point");
  aim->SetLocalPosition(PathPoint(index + 1));
  Object().LookAt(aim->Position(), kWorldUp);
}

bool GuideArrow::AtPathEnd() const {
  // Waiting comes first: PathSize reads through the kept list, and with no list its 0 would pass
  // for a finished path.
  return !Waiting() && index >= PathSize();
}

void GuideArrow::MoveArrow() {
  if (Waiting()) return;
  const int n = PathSize();
  if (index >= n) return;
  ++index;
  if (index < n) {
    const Vec3 target = PathPoint(index);
    // The step starts from where the arrow stands, not from an entry, so it lags behind the index.
    // With six entries at x = 0 to 5 it stands at 0.5, 1.75 and 3.375 as the index becomes 2, 4
    // and 6.
    Object().SetLocalPosition((Object().LocalPosition() + target) * 0.5f);
    ++index;
    if (index + 1 < n) SetRotation();  // without an entry to face, the heading and the aim point stay
  }
  // Without a target the arrow stays, and every later step does nothing.
  if (index >= n) MarkArrowsHeld();
}

void GuideArrow::MarkArrowsHeld() {
  // A reference whose arrow is gone gives null and is skipped; the IsMarked test keeps repeated
  // calls from colouring and logging again.
  for (const Ref<Arrow>& held : _arrowsHeld)
    if (Arrow* arrow = held.Get(); arrow && !arrow->IsMarked()) arrow->SetMarked();
}

void GuideArrow::OnTriggerEnteredBy(SceneObject& other) {
  if (other.Tag() == _collisionTag) {
    MoveArrow();
    return;
  }
  Arrow* arrow = other.GetComponent<Arrow>();
  if (!arrow) return;
  if (std::find(_arrowsHeld.begin(), _arrowsHeld.end(), Ref<Arrow>(arrow)) == _arrowsHeld.end())
    _arrowsHeld.emplace_back(*arrow);
  if (AtPathEnd()) MarkArrowsHeld();
}

void GuideArrow::OnTriggerExitedBy(SceneObject& other) {
  Arrow* arrow = other.GetComponent<Arrow>();
  if (!arrow) return;
  // Empty references are dropped too, so arrows that went away without an exit event do not pile
  // up.
  std::erase_if(_arrowsHeld, [arrow](const Ref<Arrow>& held) { return held.Get() == arrow || !held; });
}

void GuideArrow::OnTriggerStayedBy(SceneObject& other) {
  if (other.Tag() == _collisionTag) MoveArrow();
}

void GuideArrow::OnTriggerEntered(Collider& other) {
  OnTriggerEnteredBy(other.Object());
}
void GuideArrow::OnTriggerStayed(Collider& other) {
  OnTriggerStayedBy(other.Object());
}
void GuideArrow::OnTriggerExited(Collider& other) {
  OnTriggerExitedBy(other.Object());
}

}  // namespace pw
