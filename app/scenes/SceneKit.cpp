/*
 * Helper functions build small pieces of a scene through Authoring and return what they made for
 * the caller to wire further. Two per-frame components keep the visitor's volume right: one copies
 * the camera's position and level heading to its object, the other resizes the trigger box beside
 * it to the placed field's scale. They share no state and meet only through the object hierarchy.
 */
#include "app/scenes/SceneKit.h"

#include <cmath>
#include <utility>

#include "channels/Tags.h"
#include "platform/media/Drawable.h"
#include "platform/scene/Camera.h"

namespace pw::app {

void FollowCamera::Follow() {
  Camera* camera = GetWorld().MainCamera();
  if (!camera) return;
  SceneObject& cam = camera->Object();
  Vec3 forward = cam.Forward();
  Object().SetPosition(cam.Position());
  // Looking straight up or down leaves no horizontal direction to face, so the last heading stays.
  // At a 50 degree tilt the horizontal part is about 0.64, well above the threshold.
  if (glm::length(Vec2(forward.x, forward.z)) > 1e-4f)
    Object().SetRotation(LookRotation({forward.x, 0, forward.z}));
}

SceneObject& CreatePhoneCamera(Authoring& a) {
  SceneObject& cameraObject = a.Create("AR Camera");
  cameraObject.SetTag(tags::kMainCamera);
  cameraObject.SetPosition({0.0f, 1.5f, 0.0f});
  cameraObject.SetRotation(AngleAxis(50.0f, kRight));
  cameraObject.AddComponent<Camera>();
  return cameraObject;
}

UserVolume& AddUserVolume(SceneObject& o, std::function<SceneObject*()> field) {
  // The box spans 0.5 above the object to 2.7 below it (-1.1 plus and minus 1.6), so with the
  // phone at 1.5 it reaches through the floor to -1.2.
  AddTrigger(o, {UserVolume::kAcross, 3.2f, UserVolume::kAcross}, {0.0f, -1.1f, 0.0f});
  o.AddComponent<KinematicBody>();
  auto& volume = o.AddComponent<UserVolume>();
  volume.field = std::move(field);
  return volume;
}

void UserVolume::Fit() {
  auto* box = Object().GetComponent<BoxCollider>();
  if (!box) return;
  SceneObject* placed = field ? field() : nullptr;
  float scale = placed ? placed->LossyScale().x : 1.0f;
  // The negated test also catches NaN, which with zero, negative and infinite scales falls back to
  // full size. A scale of 0.5 makes the box 0.225 across.
  if (!(scale > 0.0f) || !std::isfinite(scale)) scale = 1.0f;
  const float across = kAcross * scale;
  const Vec3 size = box->size;
  // An unchanged scale gives exactly the same product, so the box is written only when the scale
  // changes.
  if (size.x != across || size.z != across)
    box->size = Vec3(across, size.y, across);  // the physics glue is told
}

std::shared_ptr<Material> Flat(const char* name, Color color, bool transparent) {
  auto m = std::make_shared<Material>(name, "lit");
  m->SetColor(color);
  m->SetTransparent(transparent);
  return m;
}

BoxCollider& AddTrigger(SceneObject& o, Vec3 size, Vec3 centre) {
  auto& box = o.AddComponent<BoxCollider>();
  box.size = size;
  box.center = centre;
  box.isTrigger = true;
  return box;
}

Template IndicatorTemplate() {
  return [](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("PlacementIndicator");
    root.SetTag(tags::kTapHere);
    AddTrigger(root, {0.6f, 0.1f, 0.6f});
    SceneObject& ring = a.Create("Ring", &root);
    // Only the child is scaled, so the root's 0.6 trigger keeps its size.
    ring.SetLocalScale(Vec3(0.6f));
    auto& d = ring.AddComponent<Drawable>();
    d.mesh = MeshKind::Ring;
    d.SetMaterial(Flat("Indicator", {1.0f, 1.0f, 1.0f, 0.9f}, true));
    return root;
  };
}

ResetAndClose AddResetAndClose(Authoring& a, SceneObject& panel) {
  Button& reset = AddButton(a, "Reset", panel, {88, -50}, {140, 60}, "Reset", {0.2f, 0.3f, 0.6f, 1});
  Button& close = AddButton(a, "Close", panel, {-88, -50}, {140, 60}, "Close", {0.6f, 0.2f, 0.2f, 1});
  Pin(reset, {0.0f, 1.0f});
  Pin(close, {1.0f, 1.0f});
  return {reset, close};
}

SceneObject& AddTrackingLostMessage(Authoring& a) {
  SceneObject& trackingLost = a.Create("TrackingLost");
  auto& canvas = trackingLost.AddComponent<Canvas>();
  canvas.sortOrder = kTrackingLostOrder;
  canvas.modal = true;
  canvas.minimumUnitPoints = kReadableUnitPoints;
  RectPanel& panel = FitWidth(
      AddPanel(a, "Panel", trackingLost, {0, 160}, {760, 96}, Color{0.05f, 0.05f, 0.05f, 0.75f}), 24.0f);
  FitWidth(
      AddText(a, "Message", panel.Object(), {0, 0}, {740, 80}, "Tracking lost — point at the floor", 32.0f),
      20.0f);
  // Starts inactive, since a showing modal canvas would keep taps from the panels beneath it.
  trackingLost.SetActive(false);
  return trackingLost;
}

}  // namespace pw::app
