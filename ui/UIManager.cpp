#include "ui/UIManager.h"

#include "platform/scene/SceneObject.h"

namespace pw {

Routine UIManager::OnAssetsLoadingCompleted() {
  if (auto* session = TrackingSession.Get()) session->SetActive(true);
  co_return;
}

}  // namespace pw
