#pragma once
// A path arrow of the coordinate pipeline. It is unmarked (its template's colour) until the guide arrow has
// passed through it: when an object tagged "guide" leaves the arrow's trigger volume, the arrow takes the
// marked colour, for good; the guide arrow marks the last ones it still stands in when it reaches the end of
// the path (GuideArrow). The first arrow of a path starts marked. A restart, which hides the guide arrow
// while it may stand in a path arrow, marks nothing.
#include "channels/Tags.h"
#include "platform/media/Color.h"
#include "platform/scene/Component.h"

namespace pw {

class SceneObject;

class Arrow : public Component {
 public:
  // 141, 26, 88, 255 out of 255.
  static constexpr Color kMarkedColor = Color::FromBytes(141, 26, 88, 255);
  static constexpr const char* kGuideTag = tags::kGuide;

  // Logs "SetMarked" and colours the own material of child 0's Drawable; fails without that Drawable.
  void SetMarked();
  // The arrow shows the marked colour.
  bool IsMarked() const;

  // Trigger reaction: `other` (the object of the volume that left) marks the arrow when tagged "guide" and
  // both stay shown: a volume that ends because it is hidden or destroyed has not passed through. Entering
  // and staying have no effect.
  void OnTriggerExitedBy(SceneObject& other);
  void OnTriggerExited(Collider& other) override;
};

}  // namespace pw
