// The coordinate file, as the coordinate scene reads it; and the same text through the tape walk alone, which
// must give the same answer (the on-demand walk may take only what the tape walk reads the same way).
#include <cmath>

#include "coordinates/CoordinateFile.h"
#include "fuzz/FuzzTarget.h"
#include "platform/core/Math.h"

namespace {

// Compares two entries field by field: numbers through the helper below, the rest with plain
// equality.
bool SameEntry(const pw::CoordinateData& a, const pw::CoordinateData& b) {
  // NaN never equals itself, so two NaNs are counted as the same here; otherwise identical
  // readings would be reported as a disagreement.
  auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z) && a.dotted == b.dotted &&
         same(a.rotatex, b.rotatex) && same(a.rotatey, b.rotatey) && same(a.rotatez, b.rotatez) &&
         same(a.height, b.height) && same(a.width, b.width) && a.hotspot == b.hotspot &&
         a.imageURL == b.imageURL && a.audio_url == b.audio_url && a.playerName == b.playerName &&
         a.title == b.title && a.subtitle == b.subtitle && same(a.distance, b.distance) &&
         a.message == b.message && a.isMark == b.isMark && a.marking == b.marking;
}

bool SameRoot(const pw::Root& a, const pw::Root& b) {
  if (a.elements.description.title != b.elements.description.title ||
      a.elements.description.subtitle != b.elements.description.subtitle)
    return false;
  // Both arrays name the lists in the same order, so one index k always picks matching lists.
  const std::vector<pw::CoordinateData>* listsA[] = {&a.arrow_coordinates, &a.image_coordinates,
                                                     &a.hotspotasset};
  const std::vector<pw::CoordinateData>* listsB[] = {&b.arrow_coordinates, &b.image_coordinates,
                                                     &b.hotspotasset};
  for (int k = 0; k < 3; ++k) {
    // Equal sizes are settled first, which keeps index i valid in both lists.
    if (listsA[k]->size() != listsB[k]->size()) return false;
    for (std::size_t i = 0; i < listsA[k]->size(); ++i)
      if (!SameEntry((*listsA[k])[i], (*listsB[k])[i])) return false;
  }
  return true;
}

}  // namespace

// Reads the text twice, compares the two outcomes, and only then checks the accepted values.
PW_FUZZ_TARGET(coordinates) {
  const std::string text = pw::fuzz::Text(data, size);
  auto root = pw::ReadCoordinateFile(text, "coordinates.json");
  pw::JsonMapper tape;
  tape.UseWalks(pw::JsonMapper::Walks::TapeOnly);
  const auto byTape = pw::ReadCoordinateFile(tape, std::string_view(text), "coordinates.json");
  // Everything below relies on this: once both readings agree, a failed root means byTape has an
  // error to read, and a good root means byTape has a record to dereference.
  PW_FUZZ_CHECK(root.ok() == byTape.ok(), "the two walks disagree on whether the text reads");
  if (!root) {
    pw::fuzz::Refused(root.error());
    PW_FUZZ_CHECK(root.error() == byTape.error(), "the two walks give different messages");
    PW_FUZZ_CHECK(root.error().find("coordinates.json") != std::string::npos,
                  "the error does not name the file");
    return 0;
  }
  PW_FUZZ_CHECK(SameRoot(*root, *byTape), "the two walks read different records");
  // Scanning one result is enough, since the check above has found the other equal to it.
  for (const auto* list : {&root->arrow_coordinates, &root->image_coordinates, &root->hotspotasset}) {
    for (const pw::CoordinateData& c : *list) {
      for (double v : {c.x, c.y, c.z, c.rotatex, c.rotatey, c.rotatez, c.height, c.width, c.distance})
        PW_FUZZ_CHECK(std::isfinite(v), "a coordinate that is not finite was accepted");
      // Positions and sizes must also lie within the room's bound, while rotations and the
      // distance need only be finite.
      for (double v : {c.x, c.y, c.z, c.height, c.width})
        PW_FUZZ_CHECK(pw::WithinRoom(v), "a position outside the room was accepted");
    }
  }
  return 0;
}
