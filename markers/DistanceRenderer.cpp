/*
 * Copies one distance record into the label's text and transform; the component itself stores no
 * reference to the record.
 */
#include "markers/DistanceRenderer.h"

#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

void DistanceRenderer::Init(const DistanceData& distanceData) {
  if (Text* label = _distanceText.Get()) {
    label->text = distanceData.getDistance();
  } else {
    // A missing display costs only the text; the label is still placed and turned below.
    GetWorld().GetLog().Error("DistanceRenderer " + Object().Name() +
                              ": no text display is set for the label");
  }
  Object().SetLocalPosition(distanceData.getLocalPosition());
  Object().SetLocalEulerAngles(distanceData.getLocalRotation());
}

}  // namespace pw
