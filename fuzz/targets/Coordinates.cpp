// The coordinate file, as the coordinate scene reads it.
#include <cmath>

#include "coordinates/CoordinateFile.h"
#include "fuzz/FuzzTarget.h"
#include "platform/core/Math.h"

PW_FUZZ_TARGET(coordinates) {
  const std::string text = pw::fuzz::Text(data, size);
  auto root = pw::ReadCoordinateFile(text, "coordinates.json");
  if (!root) {
    pw::fuzz::Refused(root.error());
    PW_FUZZ_CHECK(root.error().find("coordinates.json") != std::string::npos,
                  "the error does not name the file");
    return 0;
  }
  for (const auto* list : {&root->arrow_coordinates, &root->image_coordinates, &root->hotspotasset}) {
    for (const pw::CoordinateData& c : *list) {
      for (double v : {c.x, c.y, c.z, c.rotatex, c.rotatey, c.rotatez, c.height, c.width, c.distance})
        PW_FUZZ_CHECK(std::isfinite(v), "a coordinate that is not finite was accepted");
      for (double v : {c.x, c.y, c.z, c.height, c.width})
        PW_FUZZ_CHECK(pw::WithinRoom(v), "a position outside the room was accepted");
    }
  }
  return 0;
}
