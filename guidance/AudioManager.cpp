/*
 * While enabled, relays hotspot events as a stop for the old title, then a play for the new one; a
 * repeat of the current title is dropped.
 */
#include "guidance/AudioManager.h"

#include "channels/HotspotEventManager.h"

namespace pw {

void AudioManager::OnEnabled() {
  HotspotEventManager::OnHotspotReached.Add<&AudioManager::OnHotspotReached>(this);
}

void AudioManager::OnDisabled() {
  HotspotEventManager::OnHotspotReached.Remove<&AudioManager::OnHotspotReached>(this);
}

void AudioManager::OnHotspotReached(const HotspotEventData& newEventData) {
  if (currentHotspotTitle && *currentHotspotTitle == newEventData.GetTitle()) return;
  // Without listeners nothing changes, not even the current title.
  if (PlayAudioEvent.Empty()) return;
  // Must precede the assignment, as it carries the old title, which is empty before the first
  // hotspot.
  PlayAudioEvent.Raise(currentHotspotTitle, false);
  currentHotspotTitle = newEventData.GetTitle();
  PlayAudioEvent.Raise(currentHotspotTitle, true);
}

}  // namespace pw
