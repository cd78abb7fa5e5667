#pragma once
// The instruction overlay: it fades in (0.4 s) once the onboarding panel has gone, and out (0.3 s) when the
// user reaches the starting point of the walk, which also tells the UI flow that the instructions are done;
// a restart fades it out without telling. Each request stops the visibility routine held before it, which
// cancels that routine's fade where it stands, so the newest request alone drives the opacity and every fade
// starts from the opacity the overlay has at that moment.
//
// The visitor usually stands on the starting point a frame after the placement, well before the overlay
// has shown (the onboarding panel takes 0.6 s to go): an arrival while the overlay is not shown is
// remembered from the placement on, and once the overlay has finished fading in it is dismissed at once,
// just as if the starting point had been reached then.
//
// _minimumReadableSeconds (authoring data, 0 by default) keeps the overlay readable: once it has faded in, it
// stays fully shown at least that long before an arrival dismisses it; an arrival before then (during the
// fade-in too) is remembered and dismisses it when the time is up. With 0, an arrival while shown dismisses
// it at once, from the opacity it has.
#include "channels/Channels.h"
#include "platform/canvas/Canvas.h"
#include "platform/events/Event.h"
#include "platform/routines/Routine.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class InstructionManager : public Component, public InstructionManagerChannels {
 public:
  enum class InstructionUIState { none = 0, showen = 1, hidden = 2 };

  static constexpr float kShowSeconds = 0.4f;
  static constexpr float kHideSeconds = 0.3f;

  Ref<CanvasGroup> InstructionUICanvasGroup;  // authoring data: the overlay's opacity
  InstructionUIState _instructionUIState = InstructionUIState::none;
  RoutineHandle _routineHandle;      // the last visibility routine launched
  bool _readableLongEnough = false;  // shown, faded in, and kept up _minimumReadableSeconds since
  // The starting point was reached since the last placement while the overlay was not shown (or not yet for
  // _minimumReadableSeconds).
  bool _startingPointReachedEarly = false;
  float _minimumReadableSeconds = 0.0f;  // authoring data: how long the shown overlay stays readable at least

  // The listener of Player::OnReachedStartingEvent (connected by the authoring); acts only while shown.
  void OnStartingPointReached();

  void OnEnabled() override;
  void OnDisabled() override;

 private:
  void OnModelAnchored();
  void OnFieldPlaced();
  void OnRestart();
  void StopHeldRoutine();
  Routine ShowInstructionUI();
  Routine ChangeInstructionUIVisibility(bool isShow);
};

}  // namespace pw
