/*
 * Places a hotspot's trigger from the record's own trigger coordinates, not the marker's x and z,
 * and gives the inherited getters their record.
 */
#include "markers/HotspotTriggerRenderer.h"

#include "platform/core/NumberFormat.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

void HotspotTriggerRenderer::Init(const std::shared_ptr<const HotspotData>& hotspotData) {
  if (!hotspotData) {
    GetWorld().GetLog().Error("HotspotTriggerRenderer " + Object().Name() +
                              ": Init without a hotspot record");
    return;
  }
  GetWorld().GetLog().Info("HotspotTriggerRenderer " + FormatNumber(hotspotData->xTrigger) + " " +
                           FormatNumber(hotspotData->zTrigger));
  _hotspotData = hotspotData;
  // The field's z runs opposite to the record's: a zTrigger of 3 places the object at z -3.
  Object().SetLocalPosition(FieldPoint(hotspotData->xTrigger, 0.0f, hotspotData->zTrigger));
}

}  // namespace pw
