#include "coordinates/Arrow.h"

#include "coordinates/PipelineSupport.h"
#include "platform/media/Drawable.h"
#include "platform/physics/Collider.h"
#include "platform/scene/World.h"

namespace pw {

void Arrow::SetMarked() {
  GetWorld().GetLog().Info("SetMarked");
  SceneObject* surface = Object().Child(0);
  Drawable* renderer = surface ? surface->GetComponent<Drawable>() : nullptr;
  if (!renderer)
    FailStep("Arrow: \"" + Object().Name() + "\" has no coloured surface (a Drawable on child 0)");
  renderer->GetMaterial().SetColor(kMarkedColor);
}

bool Arrow::IsMarked() const {
  const SceneObject* surface = Object().Child(0);
  const Drawable* renderer = surface ? surface->GetComponent<Drawable>() : nullptr;
  const Material* material = renderer ? renderer->CurrentMaterial() : nullptr;
  return material && material->GetColor() == kMarkedColor;
}

void Arrow::OnTriggerExitedBy(SceneObject& other) {
  if (!other.CompareTag(kGuideTag)) return;
  // Only a guide arrow that moved on has passed: one whose volume went away because it was hidden (a
  // restart hides it), or an arrow being hidden or destroyed with its field, marks nothing.
  if (!other.ActiveInHierarchy() || !Object().ActiveInHierarchy() || Object().IsDestroyPending()) return;
  SetMarked();
}

void Arrow::OnTriggerExited(Collider& other) {
  OnTriggerExitedBy(other.Object());
}

}  // namespace pw
