#pragma once
// The pictures the experience draws for itself: plain and icon sprites for its buttons, the onboarding
// video's frames.
#include <memory>
#include <vector>

#include "platform/media/Color.h"
#include "platform/media/Sprite.h"
#include "platform/media/Texture.h"

namespace pw::app {

// A square sprite of one colour.
std::shared_ptr<Sprite> SolidSprite(const char* name, Color color, int size = 32);
// The play button's two faces: a triangle pointing right (press to play) and two bars (press to pause).
std::shared_ptr<Sprite> PlayIcon();
std::shared_ptr<Sprite> PauseIcon();
// The onboarding video: frames drawn once a process of a phone sweeping over a floor until it finds it, the
// ring appearing under it and a tap on the screen, a loop of kOnboardingHintFrames at
// kOnboardingHintFramesPerSecond. Drawn on a dark card, so they read over any floor.
inline constexpr int kOnboardingHintFrames = 20;
inline constexpr float kOnboardingHintFramesPerSecond = 8.0f;
const std::vector<std::shared_ptr<Texture>>& OnboardingHintFrames();

}  // namespace pw::app
