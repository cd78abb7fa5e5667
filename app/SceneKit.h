#pragma once
// Authoring pieces that more than one scene of the program uses: the phone's camera, the visitor's own
// trigger volume that walks with it, and the placement indicator; the canvas builders (AddPanel, AddText,
// AddButton) come from platform/canvas. Both the match experience and the coordinate-file scene are made
// from them.
#include <memory>
#include <optional>
#include <string>

#include "platform/canvas/Canvas.h"
#include "platform/canvas/CanvasAuthoring.h"
#include "platform/core/Math.h"
#include "platform/media/Color.h"
#include "platform/physics/Collider.h"
#include "platform/media/Material.h"
#include "platform/scene/Component.h"
#include "platform/scene/World.h"

namespace pw::app {

// Keeps the visitor's trigger volume with the phone: at the camera's position and heading, but upright, so a
// volume that reaches down to the floor stays under the visitor however the phone is tilted. Runs before the
// physics of the next frame reads it.
class FollowCamera : public Component {
 public:
  void OnFrame() override { Follow(); }
  void OnStarted() override { Follow(); }

 private:
  void Follow();
};

// The phone's camera "AR Camera", tagged "MainCamera": at eye height above the origin, looking down at the
// floor ahead. The simulated device (or the visitor) moves it from the first frame on.
SceneObject& CreatePhoneCamera(Authoring& a);

// The visitor's own volume on `o`: a trigger box from the floor to above the head, a little wider than a
// person, hung 1.1 below the camera's height, with a kinematic body so that it meets the volumes that stand
// still on the field. The object is expected to follow the camera (FollowCamera on it or its parent).
void AddUserVolume(SceneObject& o);

std::shared_ptr<Material> Flat(const char* name, Color color, bool transparent = false);
BoxCollider& AddTrigger(SceneObject& o, Vec3 size, Vec3 centre = Vec3(0.0f));

// The placement indicator: a ring on the floor whose collider, tagged "taphere", is what the visitor taps.
Template IndicatorTemplate();

// The message "Tracking lost — point at the floor" on the canvas, hidden: the anchoring controller shows it
// while the placed field's anchor is not tracked. Made after the other panels, so it is drawn over them.
SceneObject& AddTrackingLostMessage(Authoring& a, SceneObject& canvas);

}  // namespace pw::app
