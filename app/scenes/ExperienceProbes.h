#pragma once
// What the program and the visitor ask of a running experience (empty answers before it exists).
#include <optional>
#include <string>

#include "platform/core/Math.h"

namespace pw {
class World;
}

namespace pw::app {

bool NarrationPlaying(World& world);
// The title of the hotspot the info panel shows now (empty when none).
std::string ShownHotspot(World& world);
bool FinalCardShown(World& world);
// The key of the match's final card when it did not load and the visitor stands at the end of the path, where
// the card would show: the walk can go no further. Nothing otherwise.
std::optional<std::string> PathEndWithoutFinalCard(World& world);
bool FieldPlaced(World& world);
// The placed field's size in the world (1 at 1:1, 0.5 at 1:2); 0 while it is not placed.
float FieldScale(World& world);
// The readiness gate has opened (the match's content is in and the placement may begin).
bool ReadinessGateOpened(World& world);
// A kind of the match's content failed to load: the gate will never open.
bool GateFailed(World& world);
// The screen point of a named button of the experience's screen: reset, close, half, full, play.
std::optional<Vec2> ButtonPoint(World& world, const std::string& name);

}  // namespace pw::app
