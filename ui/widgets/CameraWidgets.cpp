/*
 * Implements three small scene components. Two look up the main camera's object once at start and
 * use it each frame, one to turn toward it and one to copy its position and rotation. The third
 * creates two cubes and turns them each frame by the same angles about different axes.
 */
#include "ui/widgets/CameraWidgets.h"

#include "platform/media/Drawable.h"
#include "platform/scene/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {
namespace {

// Gives an empty reference when there is no main camera; the per-frame methods then leave their
// objects as they are.
Ref<SceneObject> MainCameraObject(World& world) {
  Camera* camera = world.MainCamera();
  return camera ? Ref<SceneObject>(camera->Object()) : Ref<SceneObject>();
}

}  // namespace

void FaceCam::OnStarted() { cam = MainCameraObject(GetWorld()); }

void FaceCam::OnFrame() {
  // The camera's local position (relative to its parent) is used as a world point.
  if (SceneObject* c = cam.Get()) Object().LookAt(c->LocalPosition(), kWorldUp);
}

void PlayerContainer::OnStarted() { cam = MainCameraObject(GetWorld()); }

void PlayerContainer::OnFrame() {
  if (SceneObject* c = cam.Get()) Object().SetPositionAndRotation(c->Position(), c->Rotation());
}

void RotationSample::OnCreated() {
  World& world = GetWorld();
  auto makeCube = [&](const char* name, Vec3 at, Space space, Color color) {
    SceneObject& cube = world.CreateObject("Cube");
    cube.SetPosition(at);
    cube.Rotate({90.0f, 0.0f, 0.0f}, space);
    auto& drawn = cube.AddComponent<Drawable>();
    drawn.mesh = MeshKind::Box;
    drawn.GetMaterial().SetColor(color);
    cube.SetName(name);
    return Ref<SceneObject>(cube);
  };
  cube1 = makeCube("Self", {0.75f, 0.0f, 0.0f}, Space::Self, Color(1.0f, 0.0f, 0.0f, 1.0f));
  cube2 = makeCube("World", {-0.75f, 0.0f, 0.0f}, Space::World, Color(0.0f, 1.0f, 0.0f, 1.0f));
}

void RotationSample::OnFrame() {
  // Not scaled by frame time: an angle of 1 turns 60 degrees a second at 60 frames a second.
  Vec3 angles{xAngle, yAngle, zAngle};
  if (SceneObject* c = cube1.Get()) c->Rotate(angles, Space::Self);
  if (SceneObject* c = cube2.Get()) c->Rotate(angles, Space::World);
}

}  // namespace pw
