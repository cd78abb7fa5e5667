/*
 * Each getter locks the weak reference for the length of its call, so the record cannot be freed
 * between the test and the read.
 */
#include "markers/HotspotRecordView.h"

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

}  // namespace pw
