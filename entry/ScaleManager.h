#pragma once
// Model scaling: the size factor (full 1.0 or half 0.5) applied to the anchor. The size buttons' pictures are
// ui/ScaleButtonStateManager.h, the size text's label entry/ScaleInfo.h.
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class ARModelManager;

class ScaleManager : public Component {
 public:
  Ref<ARModelManager> _arModelManager;  // authoring data
  float _currentScaleFactor = 1.0f;     // only 1.0 and 0.5 ever occur

  void OnScaleButtonClicked(float scaleFactor);
  void ResetScale() { _currentScaleFactor = 1.0f; }  // the same restart removes the anchor itself

  void OnEnabled() override;
  void OnDisabled() override;
};

}  // namespace pw
