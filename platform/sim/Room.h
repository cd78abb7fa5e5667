#pragma once
// The virtual room the simulated device tracks: a floor at height 0 and optional raised horizontal surfaces
// (a table, a bench), each an axis-aligned rectangle in world x-z.
//
// Room file, one statement a line, '#' comments:
//   room NAME
//   floor MINX MINZ MAXX MAXZ
//   surface NAME MINX MINZ MAXX MAXZ HEIGHT
// Exactly one floor; any number of surfaces, each above the floor.
#include <string>
#include <vector>

#include "platform/core/FileRead.h"
#include "platform/core/Math.h"
#include "platform/core/Result.h"

namespace pw::sim {

struct RoomSurface {
  std::string name;
  Vec2 min{0.0f};  // x, z
  Vec2 max{0.0f};
  float height = 0.0f;

  bool Contains(float x, float z) const { return x >= min.x && x <= max.x && z >= min.y && z <= max.y; }
};

struct Room {
  std::string name = "room";
  std::vector<RoomSurface> surfaces;  // [0] is the floor

  // An 8 m by 8 m floor centred on the origin with a table (1.2 m by 0.8 m, 0.75 m high) off to the right.
  static Room Default();
};

Result<Room> ParseRoom(const std::string& text, const std::string& source);
Result<Room> LoadRoom(const std::string& path, FileLimit limit = kRoomFileLimit);

}  // namespace pw::sim
