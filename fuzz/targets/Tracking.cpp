// A tracking clip (CSV). The first byte picks the units and the y axis, as the import's options would.
#include <cmath>

#include "fuzz/FuzzTarget.h"
#include "importer/Tracking.h"

PW_FUZZ_TARGET(tracking) {
  // The options take the first byte, so an empty input has nothing to read, and size - 1 below
  // would wrap around.
  if (size == 0) return 0;
  pw::importer::TrackingOptions options;
  // The remainder keeps the unit within 0 to 3, and the next bit up picks the axis independently:
  // 0x06 gives unit 2 with y up, 0x03 gives unit 3 with y down.
  options.units = static_cast<pw::importer::TrackingUnits>(data[0] % 4);
  options.yAxis = (data[0] & 4) ? pw::importer::TrackingYAxis::Up : pw::importer::TrackingYAxis::Down;
  // A one-byte input reaches the reader as an empty clip.
  const pw::importer::SourceFile file{"clip.csv", pw::fuzz::Text(data + 1, size - 1)};
  auto story = pw::importer::ReadTrackingGoal(file, 1, pw::importer::PitchSize{}, options);
  if (!story) {
    pw::fuzz::Refused(story.error());
    PW_FUZZ_CHECK(story.error().rfind("clip.csv", 0) == 0 || story.error().rfind("tracking", 0) == 0,
                  "the error does not name the file: " + story.error());
    return 0;
  }
  for (const auto& p : story->ballPath)
    PW_FUZZ_CHECK(std::isfinite(p.along) && std::isfinite(p.across), "a ball position that is not finite");
  for (const auto& p : story->players)
    PW_FUZZ_CHECK(std::isfinite(p.at.along) && std::isfinite(p.at.across),
                  "a player position that is not finite");
  return 0;
}
