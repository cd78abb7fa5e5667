/*
 * Converts a simulated room's surfaces, the first taken as the floor, into the corner pairs the
 * renderer draws.
 */
#include "app/scenes/DeviceRoom.h"

#include <cstddef>

namespace pw::app {

RoomDescription DescribeRoom(const sim::Room& room) {
  RoomDescription description;
  if (!room.surfaces.empty()) {
    const sim::RoomSurface& floor = room.surfaces.front();
    // A surface's plan is 2D: its y becomes the room's z.
    description.minCorner = {floor.min.x, floor.height, floor.min.y};
    description.maxCorner = {floor.max.x, floor.height + 2.7f, floor.max.y};
  }
  for (std::size_t i = 1; i < room.surfaces.size(); ++i) {
    const sim::RoomSurface& s = room.surfaces[i];
    RoomDescription::Box box;
    // Boxes rise from the floor: floor 0, surface 0.7 gives y 0 to 0.7.
    box.minCorner = {s.min.x, description.minCorner.y, s.min.y};
    box.maxCorner = {s.max.x, s.height, s.max.y};
    description.boxes.push_back(box);
  }
  return description;
}

}  // namespace pw::app
