/*
 * Checks every frame whether Escape went down and then quits.
 */
#include "entry/ExitManager.h"

#include "platform/scene/World.h"

namespace pw {

void ExitManager::OnFrame() {
  if (GetWorld().GetInput().GetKeyDown(Key::Escape)) GetWorld().GetShell().Quit();
}

}  // namespace pw
