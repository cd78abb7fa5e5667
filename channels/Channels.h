#pragma once
// The process-wide channels of the experience, beneath every subsystem. Each component that owns a channel
// derives from its struct here, so callers keep its name (UIManager::RestartAR); a subsystem below the owner
// names the struct (UIManagerChannels::RestartAR). Subscribers add themselves in OnEnabled and remove
// themselves in OnDisabled (the distance-label placer of the coordinate pipeline alone leaves when
// destroyed).
#include <optional>
#include <string>
#include <vector>

#include "platform/events/Event.h"

namespace pw {

struct CoordinateData;
class HotspotEventData;

// The UI flow (ui/UIManager.h).
struct UIManagerChannels {
  // Restart the experience; raised at the start of a reset.
  inline static Event<> RestartAR;
  // The plane-detection screen has gone; raised after it has slid out.
  inline static Event<> OnOnboardUIHidden;
};

// The screen's buttons (ui/UIEventsManager.h).
struct UIEventsManagerChannels {
  // Raised by the size buttons with the requested factor.
  inline static Event<float> OnScaleClicked;
};

// The field anchoring controller (entry/ARModelManager.h).
struct ARModelManagerChannels {
  // Raised once per placement, before the field is attached and moved.
  inline static Event<> onModelAnchored;
};

// The instruction overlay (guidance/InstructionManager.h).
struct InstructionManagerChannels {
  // Raised when the starting point is reached while the overlay is shown.
  inline static Event<> OnInstructionUICompleted;
};

// The audio relay (guidance/AudioManager.h).
struct AudioManagerChannels {
  // (title, play): the title is absent for the "stop" of the very first change.
  inline static Event<const std::optional<std::string>&, bool> PlayAudioEvent;
};

// The coordinate pipeline's field channels (coordinates/FieldEventManager.h).
struct FieldEventChannels {
  using FieldEventList = Event<const std::vector<CoordinateData>&>;
  inline static FieldEventList AddHotspots;
  inline static FieldEventList AddArrows;
  inline static FieldEventList AddPlayers;
};

// The coordinate pipeline's path channel (coordinates/NearArrowEventManager.h).
struct NearArrowEventChannels {
  inline static Event<const std::vector<CoordinateData>&> OnArrowsPopulated;
};

// The coordinate pipeline's distance channel (coordinates/DistanceAnnotationEventManager.h).
struct DistanceAnnotationEventChannels {
  inline static Event<const std::vector<CoordinateData>&> AddDistanceAnnotationsEvent;
};

}  // namespace pw
