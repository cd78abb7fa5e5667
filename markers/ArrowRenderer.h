#pragma once
// One marker per point of the arrow path. Every fifth marker (index 0, 5, 10, ...) is drawn; the others keep
// their object and volume but draw with a see-through material. A drawn marker turns the marked colour once
// the guide arrow's volume has left its own, and back to the unmarked colour on a restart.
//
// Template shape: the object carrying ArrowRenderer also carries a trigger volume; child 0 carries the drawn
// arrow (a Drawable). The drawn arrow recolours its own material copy, so one marker never changes another.
#include <memory>

#include "content/Records.h"
#include "platform/media/Color.h"
#include "platform/media/Material.h"
#include "platform/scene/Component.h"

namespace pw {

class Drawable;
class SceneObject;

// A drawn arrow that the guide arrow has passed: (141, 26, 88, 255).
inline constexpr Color kArrowMarkedColor{0.5529412f, 0.1019608f, 0.345098f, 1.0f};
// A drawn arrow not yet passed, and every drawn arrow after a restart: (227, 204, 21, 255).
inline constexpr Color kArrowUnmarkedColor{0.8901961f, 0.8f, 0.08235294f, 1.0f};

class ArrowRenderer : public Component {
 public:
  const ArrowData* _arrowData = nullptr;  // the path point (non-owning; the arrow loader's operation owns it)
  int _arrowIndex = 0;
  std::shared_ptr<Material> _transparentMaterial;  // authoring data: given to the markers that are not drawn
  bool isVisibleArrow = false;

  // Places the marker at (x, y, -z) (the record's own y is the height) and decides whether it is drawn.
  void Init(const ArrowData& arrowData, int arrowIndex);
  // Gives the drawn arrow (child 0) the transparent material; the marker and its volume stay active.
  void MakeArrowInvisible();
  // A drawn marker takes the unmarked colour; a transparent one is left alone.
  void SetUnmarked();

  // The marker's reaction to another trigger volume leaving its own: marks a drawn marker when the other
  // volume's object is tagged "guide". OnTriggerExited forwards here when the volumes moved apart, not when
  // the guide arrow was hidden with the field.
  void OnVolumeExited(SceneObject& other);
  void OnTriggerExited(Collider& other) override;

 private:
  void SetMarked();
  void ChangeArrowColor(Color color);
  // The drawn arrow's Drawable (child 0), or nullptr after logging why it is missing.
  Drawable* ArrowDrawable();
};

}  // namespace pw
