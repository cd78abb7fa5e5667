#pragma once
// The size buttons' pictures.
#include <memory>

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class Image;
class Sprite;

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

}  // namespace pw
