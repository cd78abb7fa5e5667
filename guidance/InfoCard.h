#pragma once
// A card that hands a text to the TextInfo on its second child.
#include <string>

#include "guidance/TextInfo.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class InfoCard : public Component {
 public:
  Ref<TextInfo> _textInfo;  // the TextInfo on child 1, found when the card is created

  // Gives the text to the card's TextInfo (an error line when the card has none).
  void SetCardInfoText(std::string info);

  void OnCreated() override;
};

}  // namespace pw
