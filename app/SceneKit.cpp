/*
 * Builds scene objects from code: the camera, the visitor's volume, canvas panels and the
 * placement indicator. The canvas builders rest on one another: AddText and AddButton start from
 * AddPanel and put their component on the panel's object, and AddButton gets its label from
 * AddText. FollowCamera does its work while the scene runs, copying the main camera's pose each
 * frame.
 */
#include "app/SceneKit.h"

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
  // Only the horizontal part of the view direction gives the heading. Tilted 50 degrees down it
  // still has length cos 50, about 0.64; pointing straight up or down it has almost none and gives
  // no heading, so the object keeps its last rotation.
  if (glm::length(Vec2(forward.x, forward.z)) > 1e-4f) Object().SetRotation(LookRotation({forward.x, 0, forward.z}));
}

SceneObject& CreatePhoneCamera(Authoring& a) {
  SceneObject& cameraObject = a.Create("AR Camera");
  cameraObject.SetTag(tags::kMainCamera);
  cameraObject.SetPosition({0.0f, 1.5f, 0.0f});
  cameraObject.SetRotation(AngleAxis(50.0f, kRight));
  cameraObject.AddComponent<Camera>();
  return cameraObject;
}

void AddUserVolume(SceneObject& o) {
  // Half the height is 1.6, so the box reaches from 2.7 below the object to 0.5 above it. With the
  // camera at 1.5 that is -1.2 to 2.0, which leaves room to raise the phone before the box lifts
  // off the floor.
  AddTrigger(o, {0.45f, 3.2f, 0.45f}, {0.0f, -1.1f, 0.0f});
  o.AddComponent<KinematicBody>();
}

// Each call makes a new material, so recolouring one leaves those of other calls as they are.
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

RectPanel& AddPanel(Authoring& a, const char* name, SceneObject& parent, Vec2 at, Vec2 size,
                    std::optional<Color> background) {
  SceneObject& o = a.Create(name, &parent);
  auto& p = o.AddComponent<RectPanel>();
  p.anchoredPosition = at;
  p.size = size;
  p.background = background;
  return p;
}

Text& AddText(Authoring& a, const char* name, SceneObject& parent, Vec2 at, Vec2 size, std::string text,
              float fontSize, Color color) {
  RectPanel& p = AddPanel(a, name, parent, at, size);
  auto& t = p.Object().AddComponent<Text>();
  t.text = std::move(text);
  t.fontSize = fontSize;
  t.color = color;
  return t;
}

Button& AddButton(Authoring& a, const char* name, SceneObject& parent, Vec2 at, Vec2 size, std::string label,
                  Color color) {
  RectPanel& p = AddPanel(a, name, parent, at, size, color);
  auto& b = p.Object().AddComponent<Button>();
  p.Object().AddComponent<Image>().color = color;
  // The label is a child of the button's object, with the same size and no offset, so it moves
  // with the button.
  AddText(a, "Label", p.Object(), {0, 0}, size, std::move(label), 22.0f);
  return b;
}

// Nothing is created here: each run of the returned function builds its own root, ring and
// material.
Template IndicatorTemplate() {
  return [](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("PlacementIndicator");
    root.SetTag(tags::kTapHere);
    AddTrigger(root, {0.6f, 0.1f, 0.6f});
    SceneObject& ring = a.Create("Ring", &root);
    // The scale is on the child, so the trigger on the root keeps its size of 0.6 by 0.1 by 0.6.
    ring.SetLocalScale(Vec3(0.6f));
    auto& d = ring.AddComponent<Drawable>();
    d.mesh = MeshKind::Ring;
    d.SetMaterial(Flat("Indicator", {1.0f, 1.0f, 1.0f, 0.9f}, true));
    return root;
  };
}

}  // namespace pw::app
