/*
 * Fills a hotspot's marker from its record: Init stores the weak reference that the inherited
 * getters lock, then sets the picture and the transform.
 */
#include "markers/HotspotRenderer.h"

#include "platform/core/NumberFormat.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

void HotspotRenderer::Init(const std::shared_ptr<const HotspotData>& hotspotData) {
  if (!hotspotData) {
    GetWorld().GetLog().Error("HotspotRenderer " + Object().Name() + ": Init without a hotspot record");
    return;
  }
  _hotspotData = hotspotData;
  if (Image* image = HotspotImage.Get()) {
    image->sprite = hotspotData->hotspotSprite;
  } else {
    GetWorld().GetLog().Error("HotspotRenderer " + Object().Name() + ": no picture display is set");
  }
  // With x 2, z 3 and yRotation 90 the marker stands at (2, 0, -3), turned 270 degrees.
  Object().SetLocalPosition(FieldPoint(hotspotData->x, 0.0f, hotspotData->z));
  Object().SetLocalEulerAngles({0.0f, FieldHeading(hotspotData->yRotation), 0.0f});
}

}  // namespace pw
