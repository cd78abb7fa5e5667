#pragma once
// Every process-wide channel by name, for the checks that a world left no subscriber behind.
#include <string>
#include <vector>

#include "channels/Channels.h"
#include "channels/FinalCardEventManager.h"
#include "channels/HotspotEventManager.h"

namespace pw {

// Every process-wide channel with its name: the one list that the check below walks and that its test
// subscribes to, one channel after another. A channel added to Channels.h (or to a component that owns one)
// is added here, and is then checked and tested both. visit(name, channel) is called for each, in order.
template <typename Visit>
void VisitChannels(Visit&& visit) {
  visit("RestartAR", UIManagerChannels::RestartAR);
  visit("OnOnboardUIHidden", UIManagerChannels::OnOnboardUIHidden);
  visit("OnScaleClicked", UIEventsManagerChannels::OnScaleClicked);
  visit("onModelAnchored", ARModelManagerChannels::onModelAnchored);
  visit("OnInstructionUICompleted", InstructionManagerChannels::OnInstructionUICompleted);
  visit("PlayAudioEvent", AudioManagerChannels::PlayAudioEvent);
  visit("OnHotspotReached", HotspotEventManager::OnHotspotReached);
  visit("AddHotspots", FieldEventChannels::AddHotspots);
  visit("AddArrows", FieldEventChannels::AddArrows);
  visit("AddPlayers", FieldEventChannels::AddPlayers);
  visit("OnArrowsPopulated", NearArrowEventChannels::OnArrowsPopulated);
  visit("AddDistanceAnnotationsEvent", DistanceAnnotationEventChannels::AddDistanceAnnotationsEvent);
}

// The names of the channels that still have a subscriber (and "FinalCardEventManager::Instance" while a
// final-card channel is registered); empty once every world is gone.
inline std::vector<std::string> ChannelsInUse() {
  std::vector<std::string> inUse;
  VisitChannels([&inUse](const char* name, const auto& channel) {
    if (!channel.Empty()) inUse.emplace_back(name);
  });
  if (FinalCardEventManager::Instance) inUse.emplace_back("FinalCardEventManager::Instance");
  return inUse;
}

}  // namespace pw
