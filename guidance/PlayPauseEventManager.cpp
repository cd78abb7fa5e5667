/*
 * Keeps Instance on one live channel; destroying an unregistered instance leaves it untouched.
 */
#include "guidance/PlayPauseEventManager.h"

namespace pw {

void PlayPauseEventManager::OnCreated() {
  if (!Instance) Instance = Ref<PlayPauseEventManager>(this);
}

void PlayPauseEventManager::OnDestroyed() {
  if (Instance.Get() == this) Instance.Reset();
}

}  // namespace pw
