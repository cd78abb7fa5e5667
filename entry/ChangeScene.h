#pragma once
// A scene change on request.
#include "platform/scene/Component.h"

namespace pw {

// Loads the scene with build index 1.
class ChangeScene : public Component {
 public:
  void OnStarted() override;
  void MoveToScene();
};

}  // namespace pw
