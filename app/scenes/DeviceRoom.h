#pragma once
// The simulated device's room as the renderer draws it behind the scene: its floor with walls 2.7 m high,
// and a box for each raised surface.
#include "platform/render/RoomDescription.h"
#include "platform/sim/Room.h"

namespace pw::app {

RoomDescription DescribeRoom(const sim::Room& room);

}  // namespace pw::app
