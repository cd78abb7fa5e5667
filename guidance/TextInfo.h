#pragma once
// Two small text widgets that put a text into a label once, when it is first available: TextInfo writes its
// text into the Text label on its own object in the first frame in which the text is not empty, and never
// writes the label again; InfoCard (guidance/InfoCard.h) hands a text to the TextInfo on its second child.
#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class TextInfo : public Component {
 public:
  std::string text;
  bool isTextSet = false;

  // Stores the text; the next frame's step applies it if the label has not been written yet.
  void SetText(std::string v) { text = std::move(v); }

  void OnFrame() override;

 private:
  bool _missingLabelReported = false;
};

}  // namespace pw
