#include "markers/ArrowRenderer.h"

#include "channels/Tags.h"
#include "platform/media/Drawable.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

void ArrowRenderer::Init(const ArrowData& arrowData, int arrowIndex) {
  _arrowData = &arrowData;
  _arrowIndex = arrowIndex;
  // The marker's height is the record's own y, not GetY (which is always 0).
  Object().SetLocalPosition({arrowData.x, arrowData.y, -arrowData.z});
  if (arrowIndex % 5 == 0) {
    isVisibleArrow = true;
  } else {
    MakeArrowInvisible();
  }
}

void ArrowRenderer::MakeArrowInvisible() {
  Drawable* arrow = ArrowDrawable();
  if (!arrow) return;
  if (!_transparentMaterial) {
    GetWorld().GetLog().Error("ArrowRenderer " + Object().Name() +
                              ": no transparent material is set; arrow " + std::to_string(_arrowIndex) +
                              " stays drawn");
    return;
  }
  arrow->SetMaterial(_transparentMaterial);
}

void ArrowRenderer::SetUnmarked() {
  if (isVisibleArrow) ChangeArrowColor(kArrowUnmarkedColor);
}

void ArrowRenderer::OnVolumeExited(SceneObject& other) {
  if (other.CompareTag(tags::kGuide) && isVisibleArrow) SetMarked();
}

void ArrowRenderer::OnTriggerExited(Collider& other) {
  // The guide arrow hidden with the field (a restart) has not passed this arrow.
  if (CurrentExitCause(GetWorld()) == TriggerExitCause::Removed) return;
  OnVolumeExited(other.Object());
}

void ArrowRenderer::SetMarked() {
  GetWorld().GetLog().Info("SetMarked");
  ChangeArrowColor(kArrowMarkedColor);
}

void ArrowRenderer::ChangeArrowColor(Color color) {
  // GetMaterial gives the drawn arrow its own copy on first use, so the template's material stays as it is.
  if (Drawable* arrow = ArrowDrawable()) arrow->GetMaterial().SetColor(color);
}

Drawable* ArrowRenderer::ArrowDrawable() {
  SceneObject* child = Object().Child(0);
  Drawable* arrow = child ? child->GetComponent<Drawable>() : nullptr;
  if (!arrow)
    GetWorld().GetLog().Error("ArrowRenderer " + Object().Name() +
                              ": child 0 with the drawn arrow is missing");
  return arrow;
}

}  // namespace pw
