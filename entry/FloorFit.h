#pragma once
// Whether the field fits the floor it is placed on: the floor's size as its tracked plane tells it (the
// bounding box of the plane's outline, in the plane's own frame), against the field's footprint at a scale,
// either way round (two fingers can turn the field on it).
#include <optional>

#include "platform/core/Math.h"

namespace pw {

class ARPlane;

// The floor's width and depth in metres; nothing for a plane of no known outline (WebXR's hit surfaces stand
// in as planes without one).
std::optional<Vec2> FloorSize(const ARPlane& floor);
bool FloorHolds(Vec2 floorSize, Vec2 fieldSize);

}  // namespace pw
