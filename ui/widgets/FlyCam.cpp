/*
 * Turns held input into motion once per frame, in a fixed order: look, cursor state, movement,
 * then speed. Movement therefore uses the angles just set by the mouse, while a scroll affects the
 * speed of the next frame.
 */
#include "ui/widgets/FlyCam.h"

#include <algorithm>

#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

void FlyCam::OnFrame() {
  World& world = GetWorld();
  Input& input = world.GetInput();
  SceneObject& self = Object();
  float dt = world.DeltaTime();

  if (input.GetMouseButton(kRightButton)) {
    float v = input.GetAxis("Mouse Y");
    float h = input.GetAxis("Mouse X");
    Vec3 e = self.EulerAngles();
    float pitch = invertY ? -v : v;
    self.SetEulerAngles({e.x + pitch * camSens, e.y + h * camSens, e.z});
  }
  if (input.GetMouseButtonDown(kRightButton)) {
    input.SetCursorVisible(false);
    input.SetCursorLocked(true);
  } else if (input.GetMouseButtonUp(kRightButton)) {
    input.SetCursorVisible(true);
    input.SetCursorLocked(false);
  }

  auto held = [&](Key k) { return input.GetKey(k) ? 1.0f : 0.0f; };
  Vec3 b{held(Key::D) - held(Key::A), 0.0f, held(Key::W) - held(Key::S)};
  if (b != Vec3(0.0f)) {
    Vec3 velocity;
    if (input.GetKey(Key::LeftShift)) {
      totalRun += dt;
      velocity = b * totalRun * shiftAdd;
      // Each component is limited alone, so a diagonal can reach about 1414 with maxShift at 1000.
      velocity = glm::clamp(velocity, Vec3(-maxShift), Vec3(maxShift));
    } else {
      // Halves the build-up on each moving frame without Shift, stopping at 1.
      totalRun = std::clamp(totalRun * 0.5f, 1.0f, 1000.0f);
      velocity = b * mainSpeed;
    }
    // Taken before the move, so Space can undo the vertical part.
    float height = self.Position().y;
    self.Translate(velocity * dt, Space::Self);
    if (input.GetKey(Key::Space)) {
      Vec3 p = self.Position();
      self.SetPosition({p.x, height, p.z});
    }
  }
  mainSpeed += input.GetAxis("Mouse ScrollWheel") * scrollWheelSens;
}

}  // namespace pw
