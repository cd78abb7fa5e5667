#include "guidance/InstructionManager.h"

#include "platform/scene/World.h"
#include "ui/UIManager.h"

namespace pw {

void InstructionManager::OnEnabled() {
  UIManager::OnOnboardUIHidden.Add<&InstructionManager::OnModelAnchored>(this);
  UIManager::RestartAR.Add<&InstructionManager::OnRestart>(this);
}

void InstructionManager::OnDisabled() {
  UIManager::OnOnboardUIHidden.Remove<&InstructionManager::OnModelAnchored>(this);
  UIManager::RestartAR.Remove<&InstructionManager::OnRestart>(this);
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
  co_await ChangeInstructionUIVisibility(true);
}

void InstructionManager::OnModelAnchored() {
  StopHeldRoutine();
  _routineHandle = StartRoutine(ShowInstructionUI());
  _instructionUIState = InstructionUIState::showen;
}

void InstructionManager::OnStartingPointReached() {
  if (_instructionUIState != InstructionUIState::showen) return;
  StopHeldRoutine();
  _routineHandle = StartRoutine(ChangeInstructionUIVisibility(false));
  GetWorld().GetLog().Info("InstructionManager: hiding the instruction overlay");
  // The state changes before the completion goes out, so a listener that reports the starting point again
  // cannot raise it twice.
  _instructionUIState = InstructionUIState::hidden;
  OnInstructionUICompleted.Raise();
}

void InstructionManager::OnRestart() {
  _instructionUIState = InstructionUIState::hidden;
  StopHeldRoutine();
  _routineHandle = StartRoutine(ChangeInstructionUIVisibility(false));
}

}  // namespace pw
