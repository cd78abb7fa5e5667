/*
 * Builds two boxes on creation, then turns both by the same angles every frame, one in its own
 * space and one in world space.
 */
#include "ui/widgets/RotationSample.h"

#include "platform/media/Drawable.h"
#include "platform/scene/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

void RotationSample::OnCreated() {
  World& world = GetWorld();
  auto makeCube = [&](const char* name, Vec3 at, Space space, Color color) {
    SceneObject& cube = world.CreateObject("Cube");
    cube.SetPosition(at);
    // Tilting about x swings the cube's own y and z axes off the world's, so one yAngle turns the
    // two cubes differently.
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
  // Frame time is not factored in: 1 degree here gives 60 degrees a second at 60 frames per
  // second.
  Vec3 angles{xAngle, yAngle, zAngle};
  if (SceneObject* c = cube1.Get()) c->Rotate(angles, Space::Self);
  if (SceneObject* c = cube2.Get()) c->Rotate(angles, Space::World);
}

}  // namespace pw
