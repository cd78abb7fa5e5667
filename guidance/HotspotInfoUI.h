#pragma once
// The hotspot information panel: walking into a hotspot shows its title and text, plays its narration and
// fades the panel in over 0.5 s; the progress bar follows the narration every frame; a narration that ends
// by itself (not paused by the user) hides the panel at once; walking into another hotspot replaces it all;
// a restart stops everything. Hiding the panel, at once or by a fade, first stops a fade-in still under way,
// so a narration shorter than the fade leaves no panel behind. The title is the identity of a hotspot: the same title again changes nothing.
//
// It listens to the hotspot channel, the restart event and the play/pause channel's registered instance
// while it is enabled.
#include <optional>
#include <string>

#include "channels/HotspotEventManager.h"
#include "guidance/PlayButtonStateManager.h"
#include "guidance/PlayPauseEventManager.h"
#include "platform/canvas/Canvas.h"
#include "platform/media/AudioPlayer.h"
#include "platform/routines/Routine.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class HotspotInfoUI : public Component {
 public:
  static constexpr float kFadeSeconds = 0.5f;

  Ref<Text> _tmpTitle;              // authoring data
  Ref<Text> _tmpContent;            // authoring data
  Ref<CanvasGroup> _cgHotspotInfo;  // authoring data: the panel's opacity
  Ref<AudioPlayer> _audioSource;    // authoring data: plays the narration
  Ref<Slider> _audioProgressbar;    // authoring data: value and maximum in seconds

  std::optional<std::string> _currentTitle;  // the hotspot last shown; absent when nothing is shown
  bool _isPlaying = false;  // the narration was seen playing and its end has not been handled yet
  PlayButtonStateManager::ButtonState _currentButtonState = PlayButtonStateManager::ButtonState::None;

  void OnEnabled() override;
  void OnStarted() override;
  void OnFrame() override;
  void OnDisabled() override;

 private:
  void OnHotSpotEvent(const HotspotEventData& newHotspotEventData);
  void OnRestartAr();
  void OnPlayButtonStateChanged(PlayButtonStateManager::ButtonState buttonState);
  void HandleNewEvent(const HotspotEventData& newEvent);
  void OnHotSpotReached(const HotspotEventData& newEvent);
  // Routines take their arguments by value: the event is copied into the routine.
  Routine StartNewHotspot(HotspotEventData newEvent);
  void StopOngoing();
  Routine HideUI();

  Ref<PlayPauseEventManager> _playPauseChannel;  // the instance subscribed to while enabled
  RoutineHandle _showRoutine;                    // the last hotspot's show routine (its fade-in)
};

}  // namespace pw
