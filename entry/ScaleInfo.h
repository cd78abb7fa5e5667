#pragma once
// The label of a size text.
#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class Text;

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
