#pragma once
// Turns a GoalStory into match content: the layout on the field model (path, hotspots, portraits, labels),
// then the record files, pictures, narration clips and the catalog of a content root, and the same goal as a
// coordinate file for the older pipeline.
//
// Axes. A story's pitch point (along, across) is metres in the scoring team's attacking frame. On the field
// model the attack runs toward authored +z, which is field-space -z (an authored (x, z) stands at field-space
// (x, h, -z)). Field space is left-handed with y up: facing -z, the right hand points to -x. So the
// attacker's right touchline (across = width) lies at authored x = -width/2, and
//   authored x = (width/2 - across) * scale,   authored z = (along - length/2) * scale.
// This is a rotation of the real pitch, never a mirror image: a visitor walking the path with the attack
// has the attacker's right on their own right.
#include <cstddef>
#include <string>
#include <vector>

#include "importer/GoalStory.h"
#include "importer/Narration.h"
#include "platform/core/Result.h"

namespace pw::importer {

// The sample field model: 6.8 × 10.5 units for a 68 × 105 m pitch.
inline constexpr double kDefaultScale = 0.1;

struct StageOptions {
  std::string matchId;
  double scale = kDefaultScale;  // field units per metre
  PitchSize pitch;
};

struct AuthoredPoint {
  double x = 0.0;
  double z = 0.0;
};

AuthoredPoint ToAuthored(PitchPoint p, const StageOptions& options);

struct StagedHotspot {
  const StoryMoment* moment = nullptr;
  std::size_t pathIndex = 0;  // the path point its trigger stands beside
  AuthoredPoint marker;
  AuthoredPoint trigger;
  double yRotation = 0.0;
};

struct StagedPlayer {
  const StoryPlayer* player = nullptr;
  AuthoredPoint at;
};

struct StagedLabel {
  double metres = 0.0;
  AuthoredPoint at;
  double yRotation = 0.0;
};

struct StagedMatch {
  std::vector<AuthoredPoint> path;  // evenly spaced, in walking order
  std::vector<StagedHotspot> hotspots;
  std::vector<StagedPlayer> players;
  std::vector<StagedLabel> labels;
  std::vector<std::string> notes;  // moments left out for want of room on the walk, and why
};

// The walk: at least 40 points about 0.3 apart (closer on a short move); each hotspot trigger 0.1 beside a
// path point, at least 0.6 from the first three points, 1.1 from the final mark (the last point) and 0.7
// along the path from the next trigger (the visitor stops to listen at each), markers and labels beside the
// path inside the field. A move too short for a single stop (a penalty) is walked from a little before it,
// straight back from the goal. Portraits stand where the players stood, or, where that is on the path or by a
// marker or a label, as near it as stands 0.62 clear of them. Moments that do not fit are left out, the shot
// last. Fails when the move is too short to hold a single hotspot even so.
Result<StagedMatch> LayOut(const GoalStory& story, const StageOptions& options);

struct ContentFile {
  std::string path;  // relative to the content root
  std::string bytes;
};

// Every file of the content root, catalog.json last. fieldPicture: the PNG listed as the "field" Texture
// asset (field/pitch.png), empty for none.
Result<std::vector<ContentFile>> BuildContent(const GoalStory& story, const StagedMatch& layout,
                                              const StageOptions& options, Narrator& narrator,
                                              const std::string& fieldPicture);

// The same goal as a coordinate file: a densely sampled path, the hotspots, player frames and distance
// markings (their pictures and clips named after the content root's files).
std::string BuildCoordinateFile(const GoalStory& story, const StagedMatch& layout,
                                const StageOptions& options);

// JSON text of a string (quoted, escaped; malformed UTF-8 becomes U+FFFD) and of a number (three decimals at
// most, no trailing zeros).
std::string JsonText(std::string_view s);
std::string JsonNumber(double v);

}  // namespace pw::importer
