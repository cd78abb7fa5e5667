/*
 * Turns three channel notifications and the starting point report into fades of one overlay,
 * holding the newest routine in _routineHandle. The listener names cross the events:
 * OnModelAnchored runs when the onboarding panel is hidden, and OnFieldPlaced answers
 * onModelAnchored. An arrival either dismisses the overlay or is kept in
 * _startingPointReachedEarly; ShowInstructionUI checks that flag as it ends and calls
 * OnStartingPointReached itself, so both ways raise the completion.
 */
#include "guidance/InstructionManager.h"

#include "channels/Channels.h"
#include "platform/scene/World.h"

namespace pw {

void InstructionManager::OnEnabled() {
  UIManagerChannels::OnOnboardUIHidden.Add<&InstructionManager::OnModelAnchored>(this);
  UIManagerChannels::RestartAR.Add<&InstructionManager::OnRestart>(this);
  ARModelManagerChannels::onModelAnchored.Add<&InstructionManager::OnFieldPlaced>(this);
}

void InstructionManager::OnDisabled() {
  UIManagerChannels::OnOnboardUIHidden.Remove<&InstructionManager::OnModelAnchored>(this);
  UIManagerChannels::RestartAR.Remove<&InstructionManager::OnRestart>(this);
  ARModelManagerChannels::onModelAnchored.Remove<&InstructionManager::OnFieldPlaced>(this);
}

void InstructionManager::StopHeldRoutine() {
  // Stopping destroys the routine and its nested visibility routine; the fade each waits on is cancelled
  // where it stands.
  if (_routineHandle) StopRoutine(_routineHandle);
  _routineHandle = {};
}

Routine InstructionManager::ChangeInstructionUIVisibility(bool isShow) {
  GetWorld().GetLog().Info(std::string(" ChangeInstructionUIVisibility ") + (isShow ? "True" : "False"));
  CanvasGroup* group = InstructionUICanvasGroup.Get();
  if (!group) {
    GetWorld().GetLog().Error("InstructionManager: InstructionUICanvasGroup is not set");
    co_return;
  }
  TweenHandle fade = FadeTo(*group, isShow ? 1.0f : 0.0f, isShow ? kShowSeconds : kHideSeconds);
  co_await fade;
}

Routine InstructionManager::ShowInstructionUI() {
  _instructionUIState = InstructionUIState::showen;
  // Cleared for each show: a true left by an earlier one would let an arrival during this fade-in
  // skip the minimum.
  _readableLongEnough = false;
  co_await ChangeInstructionUIVisibility(true);
  if (_minimumReadableSeconds > 0.0f) co_await WaitSeconds{_minimumReadableSeconds};
  _readableLongEnough = true;
  if (_startingPointReachedEarly && _instructionUIState == InstructionUIState::showen) {
    // This routine is ending: the dismissal must not stop it while it runs.
    _routineHandle = {};
    OnStartingPointReached();
  }
}

void InstructionManager::OnFieldPlaced() {
  // Arrivals reported after a dismissal also land in this flag, so without the reset they would
  // dismiss the next overlay.
  _startingPointReachedEarly = false;
}

void InstructionManager::OnModelAnchored() {
  StopHeldRoutine();
  _routineHandle = StartRoutine(ShowInstructionUI());
  _instructionUIState = InstructionUIState::showen;
}

void InstructionManager::OnStartingPointReached() {
  // With a minimum of 2 s, an arrival 0.1 s into the fade-in is remembered and dismisses at about
  // 0.4 + 2 = 2.4 s; with 0 this is false and the arrival dismisses in mid-fade.
  const bool tooSoon = _minimumReadableSeconds > 0.0f && !_readableLongEnough;
  if (_instructionUIState != InstructionUIState::showen || tooSoon) {
    _startingPointReachedEarly = true;
    return;
  }
  _startingPointReachedEarly = false;
  StopHeldRoutine();
  _routineHandle = StartRoutine(ChangeInstructionUIVisibility(false));
  GetWorld().GetLog().Info("InstructionManager: hiding the instruction overlay");
  // The state changes before the completion goes out, so a listener that reports the starting point again
  // cannot raise it twice.
  _instructionUIState = InstructionUIState::hidden;
  OnInstructionUICompleted.Raise();
}

void InstructionManager::OnRestart() {
  // While hidden, a starting point report is only remembered, so none raises the completion until
  // the next show.
  _instructionUIState = InstructionUIState::hidden;
  _startingPointReachedEarly = false;
  StopHeldRoutine();
  _routineHandle = StartRoutine(ChangeInstructionUIVisibility(false));
}

}  // namespace pw
