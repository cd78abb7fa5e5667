#pragma once
// Model scaling: the size factor (full 1.0 or half 0.5) applied to the anchor, the size buttons' pictures, and
// a text label for a size text.
#include <memory>
#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class ARModelManager;
class Image;
class Sprite;
class Text;

class ScaleManager : public Component {
 public:
  Ref<ARModelManager> _arModelManager;  // authoring data
  float _currentScaleFactor = 1.0f;     // only 1.0 and 0.5 ever occur

  void OnScaleButtonClicked(float scaleFactor);
  void ResetScale() { _currentScaleFactor = 1.0f; }  // the same restart removes the anchor itself

  void OnEnabled() override;
  void OnDisabled() override;
};

// Swaps the size buttons' pictures to show which size is selected (they follow the buttons pressed).
class ScaleButtonStateManager : public Component {
 public:
  Ref<Image> _fullSizeButton;
  Ref<Image> _halfSizeButton;
  std::shared_ptr<Sprite> _fullSizeSelected;
  std::shared_ptr<Sprite> _fullSizeUnselected;
  std::shared_ptr<Sprite> _halfSizeSelected;
  std::shared_ptr<Sprite> _halfUnselected;

  void OnStarted() override;
  void OnHalfSelected();
  void OnFullSelected();
  void OnResetClicked() { OnFullSelected(); }
};

// Shows a size text given to it, from the next frame on; an empty text leaves the label as it is.
class ScaleInfo : public Component {
 public:
  std::string _scaleInfo;
  void SetScaleInfo(const std::string& scale) { _scaleInfo = scale; }
  void OnStarted() override;
  void OnFrame() override;

 private:
  Ref<Text> _text;
};

}  // namespace pw
