#pragma once
// Holds the field: the scale model of the pitch under which every content marker stands. It hangs the field
// under the placed anchor, shifts it so the user stands over the first arrow, and hides it again.
// While anchored the field's parent is the anchor, its local rotation the identity (until the visitor turns it
// about the anchor, TurnAboutAnchor) and its own scale 1: size changes go to the anchor.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class SceneObject;
class ARAnchor;

class FieldManager : public Component {
 public:
  Ref<SceneObject> _field;  // root of the field model (authoring data)

  // Makes child a child of the field root, keeping its world pose.
  void AddChild(SceneObject& child);
  void AttachToAnchor(ARAnchor& arAnchor);
  void MoveUnderCamera(Vec3 firstArrowPosition);
  void HideField();
  // Turns the anchored field about the anchor's up axis through the anchor's origin: its place and heading
  // under the anchor turn together. Does nothing while the field hangs under nothing. The next placement
  // sets the heading anew.
  void TurnAboutAnchor(float degrees);
};

}  // namespace pw
