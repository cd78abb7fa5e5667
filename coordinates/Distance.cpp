/*
 * Looks up the label once at creation and writes to it later, so OnCreated has to run before Init.
 */
#include "coordinates/Distance.h"

#include "coordinates/PipelineSupport.h"
#include "platform/core/NumberFormat.h"
#include "platform/scene/SceneObject.h"

namespace pw {

void Distance::OnCreated() {
  SceneObject* labelObject = Descendant(Object(), {0, 0, 0, 0});
  // A missing label passes here and fails only when Init needs it.
  _distanceText = Ref<Text>(labelObject ? labelObject->GetComponent<Text>() : nullptr);
}

void Distance::Init(float distance) {
  Text* label = _distanceText.Get();
  if (!label)
    FailStep("Distance: \"" + Object().Name() +
             "\" has no label four first-children deep (child 0 x4) to write on");
  label->text = FormatNumber(distance) + "m";
}

}  // namespace pw
