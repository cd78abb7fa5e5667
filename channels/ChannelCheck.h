#pragma once
// Every process-wide channel by name, for the checks that a world left no subscriber behind.
#include <string>
#include <vector>

#include "channels/Channels.h"
#include "channels/FinalCardEventManager.h"
#include "channels/HotspotEventManager.h"

namespace pw {

// The names of the channels that still have a subscriber (and "FinalCardEventManager::Instance" while a
// final-card channel is registered); empty once every world is gone.
inline std::vector<std::string> ChannelsInUse() {
  std::vector<std::string> inUse;
  auto check = [&inUse](bool empty, const char* name) {
    if (!empty) inUse.emplace_back(name);
  };
  check(UIManagerChannels::RestartAR.Empty(), "RestartAR");
  check(UIManagerChannels::OnOnboardUIHidden.Empty(), "OnOnboardUIHidden");
  check(UIEventsManagerChannels::OnScaleClicked.Empty(), "OnScaleClicked");
  check(ARModelManagerChannels::onModelAnchored.Empty(), "onModelAnchored");
  check(InstructionManagerChannels::OnInstructionUICompleted.Empty(), "OnInstructionUICompleted");
  check(AudioManagerChannels::PlayAudioEvent.Empty(), "PlayAudioEvent");
  check(HotspotEventManager::OnHotspotReached.Empty(), "OnHotspotReached");
  check(FieldEventChannels::AddHotspots.Empty(), "AddHotspots");
  check(FieldEventChannels::AddArrows.Empty(), "AddArrows");
  check(FieldEventChannels::AddPlayers.Empty(), "AddPlayers");
  check(NearArrowEventChannels::OnArrowsPopulated.Empty(), "OnArrowsPopulated");
  check(DistanceAnnotationEventChannels::AddDistanceAnnotationsEvent.Empty(), "AddDistanceAnnotationsEvent");
  check(!FinalCardEventManager::Instance, "FinalCardEventManager::Instance");
  return inUse;
}

}  // namespace pw
