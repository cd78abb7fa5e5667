#pragma once
// The back key quits.
#include "platform/scene/Component.h"

namespace pw {

// Quits the app when the back (Escape) key goes down.
class ExitManager : public Component {
 public:
  void OnFrame() override;
};

}  // namespace pw
