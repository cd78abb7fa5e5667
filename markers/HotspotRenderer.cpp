#include "markers/HotspotRenderer.h"

#include "platform/core/NumberFormat.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

std::string HotspotRecordView::GetTitle() const {
  auto record = _hotspotData.lock();
  return record ? record->title : std::string();
}

std::string HotspotRecordView::GetContent() const {
  auto record = _hotspotData.lock();
  return record ? record->subtitle : std::string();
}

std::shared_ptr<AudioClip> HotspotRecordView::GetAudioClip() const {
  auto record = _hotspotData.lock();
  return record ? record->audioClip : nullptr;
}

void HotspotRenderer::Init(std::shared_ptr<const HotspotData> hotspotData) {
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
  Object().SetLocalPosition(FieldPoint(hotspotData->x, 0.0f, hotspotData->z));
  Object().SetLocalEulerAngles({0.0f, FieldHeading(hotspotData->yRotation), 0.0f});
}

void HotspotTriggerRenderer::Init(std::shared_ptr<const HotspotData> hotspotData) {
  if (!hotspotData) {
    GetWorld().GetLog().Error("HotspotTriggerRenderer " + Object().Name() +
                              ": Init without a hotspot record");
    return;
  }
  GetWorld().GetLog().Info("HotspotTriggerRenderer " + FormatNumber(hotspotData->xTrigger) + " " +
                           FormatNumber(hotspotData->zTrigger));
  _hotspotData = hotspotData;
  Object().SetLocalPosition(FieldPoint(hotspotData->xTrigger, 0.0f, hotspotData->zTrigger));
}

}  // namespace pw
