// The room file the simulated device tracks. An accepted room has one floor first and non-empty surfaces
// within the room's bound; a refusal names the file and the line.
#include "fuzz/FuzzTarget.h"
#include "platform/core/Math.h"
#include "platform/sim/Room.h"

PW_FUZZ_TARGET(room) {
  auto room = pw::sim::ParseRoom(pw::fuzz::Text(data, size), "f.room");
  if (!room) {
    pw::fuzz::Refused(room.error());
    PW_FUZZ_CHECK(room.error().rfind("f.room:", 0) == 0,
                  "the error does not start FILE:LINE: " + room.error());
    return 0;
  }
  PW_FUZZ_CHECK(!room->surfaces.empty() && room->surfaces[0].height == 0.0f, "no floor first");
  for (const auto& s : room->surfaces) {
    for (float v : {s.min.x, s.min.y, s.max.x, s.max.y, s.height})
      PW_FUZZ_CHECK(pw::WithinRoom(v), "a room position outside the room's bound");
    PW_FUZZ_CHECK(s.min.x < s.max.x && s.min.y < s.max.y, "an empty surface");
  }
  return 0;
}
