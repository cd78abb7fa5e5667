/*
 * Logs its start and, when asked to move, logs again and loads scene 1.
 */
#include "entry/ChangeScene.h"

#include "platform/scene/World.h"

namespace pw {

void ChangeScene::OnStarted() {
  GetWorld().GetLog().Info("ChangeScene: Start");
}

void ChangeScene::MoveToScene() {
  GetWorld().GetLog().Info("ChangeScene: MoveToScene");
  GetWorld().LoadScene(1);
}

}  // namespace pw
