#pragma once
// Authoring pieces that more than one scene of the program uses: the phone's camera, the visitor's own
// trigger volume that walks with it, and the placement indicator; the canvas builders (AddPanel, AddText,
// AddButton) come from platform/canvas. Both the match experience and the coordinate-file scene are made
// from them.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "content/MatchKeys.h"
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

// The visitor's own volume: a trigger box from the floor to above the head, 0.45 across (a little wider than a
// person) on the field at full size, hung 1.1 below the camera's height, with a kinematic body so that it
// meets the volumes that stand still on the field. The walk is judged in the field's units: every volume on
// the field scales with it (the size buttons scale the anchor), so the box's floor plan does too, by the
// placed field's world scale, before each physics step; its height stays, from the floor to above the head.
class UserVolume : public Component {
 public:
  static constexpr float kAcross = kVisitorVolumeSide;
  // Authoring data: the field the visitor walks on while it is placed (none: full size).
  std::function<SceneObject*()> field;

  void OnStarted() override { Fit(); }
  void OnFrame() override { Fit(); }

 private:
  void Fit();
};

// Adds the visitor's volume to `o`, which is expected to follow the camera (FollowCamera on it or its parent).
UserVolume& AddUserVolume(SceneObject& o, std::function<SceneObject*()> field);

std::shared_ptr<Material> Flat(const char* name, Color color, bool transparent = false);
BoxCollider& AddTrigger(SceneObject& o, Vec3 size, Vec3 centre = Vec3(0.0f));

// The placement indicator: a ring on the floor whose collider, tagged "taphere", is what the visitor taps.
Template IndicatorTemplate();

// The canvases' drawing order beyond the panels' own (the instruction overlay 4, the info panel 5, the final
// card 10): the tracking message over all of them, the screen's buttons (reset, close, the sizes) on top.
inline constexpr int kTrackingLostOrder = 20;
// The screen's Reset and Close buttons, at its top left and top right, on a panel that fills the screen.
struct ResetAndClose {
  Button& reset;
  Button& close;
};
ResetAndClose AddResetAndClose(Authoring& a, SceneObject& panel);
inline constexpr int kControlsOrder = 30;

// The message "Tracking lost — point at the floor", hidden, on a modal canvas of its own (kTrackingLostOrder):
// the anchoring controller shows it while the placed field's anchor, or the device's own pose, is not tracked.
// It is drawn over every panel, and while it shows none of them takes a tap; the screen's buttons, on a canvas
// of kControlsOrder, stay above it, so the visitor can still reset or close.
SceneObject& AddTrackingLostMessage(Authoring& a);

}  // namespace pw::app
