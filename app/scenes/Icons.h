#pragma once
// The pictures the experience draws for itself: plain and icon sprites for its buttons, the onboarding
// video's still.
#include <memory>

#include "platform/media/Color.h"
#include "platform/media/Sprite.h"
#include "platform/media/Texture.h"

namespace pw::app {

// A square sprite of one colour.
std::shared_ptr<Sprite> SolidSprite(const char* name, Color color, int size = 32);
// The play button's two faces: a triangle pointing right (press to play) and two bars (press to pause).
std::shared_ptr<Sprite> PlayIcon();
std::shared_ptr<Sprite> PauseIcon();
// The onboarding video's still: a phone held over the floor, aiming at the ring.
std::shared_ptr<Texture> OnboardingStill();

}  // namespace pw::app
