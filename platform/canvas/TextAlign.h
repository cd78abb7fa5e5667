#pragma once
// How the lines of a text stand in its box, one word from the canvas (Text) through the scene reader's
// snapshot to the drawing core (OverlayText) and the text layout (TextLayout): against its left edge, centred,
// or against its right edge. A right-to-left line swaps Left and Right (the layout does).
#include <cstdint>

namespace pw {

enum class TextAlign : std::uint8_t { Left, Center, Right };

}  // namespace pw
