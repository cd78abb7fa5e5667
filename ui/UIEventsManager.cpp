/*
 * Turns the reset and close buttons into a restart of the screen flow and a shell quit.
 */
#include "ui/UIEventsManager.h"

#include "channels/FinalCardEventManager.h"
#include "platform/scene/World.h"
#include "ui/UIManager.h"

namespace pw {

void UIEventsManager::OnResetClicked() {
  // The routine hosted here just awaits the transition, which UIManager hosts itself.
  if (UIManager* ui = _uiManager.Get()) StartRoutine(ui->RestartOnboarding());
  if (FinalCardEventManager* card = FinalCardEventManager::Instance.Get())
    card->CallOnUserInsideFinalCard(false);
}

void UIEventsManager::OnCloseButtonClick() {
  GetWorld().GetShell().Quit();
}

}  // namespace pw
