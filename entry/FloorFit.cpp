/*
 * Takes a floor's full size from its plane and tests whether a field fits.
 */
#include "entry/FloorFit.h"

#include <algorithm>

#include "platform/ar/ARPlane.h"

namespace pw {

std::optional<Vec2> FloorSize(const ARPlane& floor) {
  if (floor.boundary.size() < 3) return std::nullopt;
  return floor.extents * 2.0f;
}

bool FloorHolds(Vec2 floorSize, Vec2 fieldSize) {
  // Sides are sorted so a 3 by 2 field fits a 2 by 3 floor.
  const float floorShort = std::min(floorSize.x, floorSize.y), floorLong = std::max(floorSize.x, floorSize.y);
  const float fieldShort = std::min(fieldSize.x, fieldSize.y), fieldLong = std::max(fieldSize.x, fieldSize.y);
  return fieldShort <= floorShort && fieldLong <= floorLong;
}

}  // namespace pw
