#include "importer/Staging.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "importer/Drawing.h"
#include "platform/assets/Sha256.h"

namespace pw::importer {
namespace {

constexpr double kArrowHeight = 0.05;
constexpr double kSpacing = 0.3;  // path points apart, field units
// Short moves get this many points too, closer together than kSpacing.
constexpr std::size_t kLeastPoints = 40;
constexpr double kStartClearance = 0.7;  // trigger path point from the first three points (0.6 + its offset)
constexpr double kTriggerGap = 0.7;      // along the path between two triggers
// How far a trigger stands off the path, towards its marker.
constexpr double kTriggerOffset = 0.1;
// Markers and distance labels keep this far inside the edge of the pitch.
constexpr double kFieldMargin = 0.25;

// What the experience stands on the field, field units: its hotspot trigger is a volume 0.6 across, the
// final mark's 0.7, the visitor's own 0.45; a drawn path arrow is 0.4 wide, a portrait's board 0.44.
constexpr double kHotspotTriggerHalf = 0.3;
constexpr double kFinalMarkHalf = 0.35;
constexpr double kVisitorWidth = 0.45;
constexpr double kArrowWidth = 0.4;
constexpr double kPortraitHalfWidth = 0.22;
// A trigger at least this far from the final mark: the two volumes side by side with the visitor's between
// them, so a visitor who stops to listen at a hotspot does not stand in the final mark's volume too, and the
// hotspot's panel and narration are over before the final card comes.
constexpr double kFinalClearance = kHotspotTriggerHalf + kFinalMarkHalf + kVisitorWidth;
// A portrait's middle at least this far from the path: its board stands an arrow's width off the path's line,
// clear of the arrows and of the visitor walking it.
constexpr double kPortraitClearance = kPortraitHalfWidth + kArrowWidth;
// A portrait that has to move stands at least this far from every other: two boards side by side.
constexpr double kPortraitSpacing = 2 * kPortraitHalfWidth + 0.06;
// How far the walk may begin before a move too short to hold a stop, and in what steps it is lengthened.
constexpr double kLongestLeadIn = 3.0;
constexpr double kLeadInStep = 0.05;

const Rgb kScoringShirt{196, 40, 52};
const Rgb kOtherShirt{30, 60, 140};
const Rgb kScoringKeeper{40, 160, 90};
const Rgb kOtherKeeper{236, 200, 40};
const Rgb kBackground{236, 230, 214};

Rgb CardColour(MomentKind kind) {
  switch (kind) {
    case MomentKind::BallWon: return {120, 60, 170};
    case MomentKind::KeyPass: return {38, 98, 178};
    case MomentKind::Assist: return {214, 120, 30};
    case MomentKind::Shot: return {196, 40, 52};
    case MomentKind::Touch: return {40, 140, 84};
  }
  return {90, 90, 90};
}

// Lower keeps a moment longer when the walk has no room for all.
int Priority(MomentKind kind) {
  switch (kind) {
    case MomentKind::Shot: return 0;
    case MomentKind::Assist: return 1;
    case MomentKind::BallWon: return 2;
    case MomentKind::KeyPass: return 3;
    case MomentKind::Touch: return 4;
  }
  return 5;
}

double Distance(AuthoredPoint a, AuthoredPoint b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

// Looks at the first count entries at most. With nothing to compare it returns a huge value, so
// "at least this far" tests pass, as for the first marker when no other stands yet.
double MinDistance(AuthoredPoint p, const std::vector<AuthoredPoint>& others, std::size_t count) {
  double best = 1e18;
  for (std::size_t i = 0; i < others.size() && i < count; ++i) best = std::min(best, Distance(p, others[i]));
  return best;
}

// A piece of the path's line, from one point to the next.
struct Segment {
  AuthoredPoint a, b;
};

// The square of the distance from p to the segment (the square root is taken once, of the nearest).
double SquaredDistanceTo(AuthoredPoint p, const Segment& s) {
  const double dx = s.b.x - s.a.x, dz = s.b.z - s.a.z, length2 = dx * dx + dz * dz;
  const double t =
      length2 == 0.0 ? 0.0 : std::clamp(((p.x - s.a.x) * dx + (p.z - s.a.z) * dz) / length2, 0.0, 1.0);
  const double ex = p.x - (s.a.x + t * dx), ez = p.z - (s.a.z + t * dz);
  return ex * ex + ez * ez;
}

// A path point where a hotspot's trigger (kTriggerOffset beside it) may stand: clear of the starting point
// (the first three points) and of the final mark (the last point).
bool RoomForTrigger(const std::vector<AuthoredPoint>& path, std::size_t k) {
  return MinDistance(path[k], path, 3) >= kStartClearance &&
         Distance(path[k], path.back()) >= kFinalClearance + kTriggerOffset;
}

// The unit normal (authored frame) of the path at point i.
AuthoredPoint Normal(const std::vector<AuthoredPoint>& path, std::size_t i) {
  // The direction is taken between the two neighbours of i, which smooths corners; at either end
  // of the path the point itself stands in for the missing neighbour.
  const AuthoredPoint a = path[i == 0 ? 0 : i - 1];
  const AuthoredPoint b = path[std::min(path.size() - 1, i + 1)];
  const double dx = b.x - a.x, dz = b.z - a.z;
  const double length = std::hypot(dx, dz);
  // The neighbours coincide, as where the path turns back on itself, so there is no direction to
  // turn; any unit vector will do.
  if (length == 0.0) return {1.0, 0.0};
  return {-dz / length, dx / length};
}

// The authored heading that turns a marker at src so that its forward axis points at dst: the marker turns
// 360 - heading about the vertical, and authored (x, z) stands at field-space (x, -z).
double HeadingTowards(AuthoredPoint src, AuthoredPoint dst) {
  const double dx = dst.x - src.x;
  const double dzField = -(dst.z - src.z);
  const double theta = std::atan2(dx, dzField) * 180.0 / 3.14159265358979323846;
  // Whole degrees from 0 up to but not including 360. From (0, 0) towards (1, 0) theta is 90 and
  // the heading 270; theta 0 gives 360, which wraps to 0.
  return std::fmod(std::fmod(std::round(360.0 - theta), 360.0) + 360.0, 360.0);
}

double Round3(double v) {
  const double r = std::round(v * 1000.0) / 1000.0;
  // Turns negative zero into plain zero: -0.0004 rounds to -0.0, which would otherwise print with
  // a minus sign.
  return r == 0.0 ? 0.0 : r;
}

// Half the size of the field in authored units, measured from the centre. A margin must not exceed
// either half, since std::clamp needs its lower bound not to be above its upper one.
struct Bounds {
  double halfX;
  double halfZ;
  bool Inside(AuthoredPoint p, double margin) const {
    return std::fabs(p.x) <= halfX - margin && std::fabs(p.z) <= halfZ - margin;
  }
  AuthoredPoint Clamp(AuthoredPoint p, double margin) const {
    return {std::clamp(p.x, -(halfX - margin), halfX - margin),
            std::clamp(p.z, -(halfZ - margin), halfZ - margin)};
  }
};

// count points equally spaced by arc length along the polyline.
std::vector<AuthoredPoint> Resample(const std::vector<AuthoredPoint>& raw, const std::vector<double>& cum,
                                    std::size_t count) {
  std::vector<AuthoredPoint> out;
  // cum holds the arc length at each raw point, starting at 0. There must be at least two raw
  // points and count must be at least 2, because the steps divide by count - 1.
  const double total = cum.back();
  std::size_t j = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const double target = total * static_cast<double>(k) / static_cast<double>(count - 1);
    while (j + 2 < raw.size() && cum[j + 1] < target) ++j;
    // Repeated raw points make a segment of length 0; t is then 0 instead of the result of a
    // division by zero.
    const double seg = cum[j + 1] - cum[j];
    const double t = seg == 0.0 ? 0.0 : std::clamp((target - cum[j]) / seg, 0.0, 1.0);
    out.push_back(
        {Round3(raw[j].x + (raw[j + 1].x - raw[j].x) * t), Round3(raw[j].z + (raw[j + 1].z - raw[j].z) * t)});
  }
  return out;
}

struct Walk {
  std::vector<AuthoredPoint> path;
  std::vector<double> vertexArc;  // arc length of each raw vertex
  double spacing = 0.0;
  std::size_t leadIn = 0;  // raw vertices before the ball's way: 1 when the walk begins before the move
  std::size_t IndexOf(std::size_t vertex) const {
    const double s = vertexArc[std::min(vertex + leadIn, vertexArc.size() - 1)];
    return std::min(path.size() - 1, static_cast<std::size_t>(std::lround(s / spacing)));
  }
};

Result<Walk> WalkThrough(std::vector<AuthoredPoint> raw, std::size_t leadIn) {
  Walk walk;
  walk.leadIn = leadIn;
  walk.vertexArc.push_back(0.0);
  for (std::size_t i = 1; i < raw.size(); ++i)
    walk.vertexArc.push_back(walk.vertexArc.back() + Distance(raw[i - 1], raw[i]));
  const double total = walk.vertexArc.back();
  if (total <= 1e-6) return Result<Walk>::Fail("the ball does not move");
  const std::size_t count = std::max(kLeastPoints, static_cast<std::size_t>(std::ceil(total / kSpacing)) + 1);
  walk.spacing = total / static_cast<double>(count - 1);
  walk.path = Resample(raw, walk.vertexArc, count);
  return walk;
}

// The walk along the ball's way. A move too short to hold a single stop clear of the start and of the final
// mark (a penalty) begins the walk before it: straight on from the goal's end through the move's start, back
// as little as makes room, inside the field.
Result<Walk> MakeWalk(const GoalStory& story, const StageOptions& options, const Bounds& field,
                      std::vector<std::string>& notes) {
  std::vector<AuthoredPoint> raw;
  for (const PitchPoint& p : story.ballPath) raw.push_back(field.Clamp(ToAuthored(p, options), 0.0));
  if (raw.size() < 2) return Result<Walk>::Fail("the ball's way has fewer than two points");
  auto walk = WalkThrough(raw, 0);
  if (!walk) return walk;
  auto room = [](const Walk& w) {
    for (std::size_t k = 0; k < w.path.size(); ++k)
      if (RoomForTrigger(w.path, k)) return true;
    return false;
  };
  if (room(*walk)) return walk;
  const AuthoredPoint start = raw.front(), end = raw.back();
  const double apart = Distance(start, end);
  if (apart <= 1e-6) return walk;
  const AuthoredPoint away{(start.x - end.x) / apart, (start.z - end.z) / apart};
  for (double lead = kLeadInStep; lead <= kLongestLeadIn + 1e-9; lead += kLeadInStep) {
    const AuthoredPoint from{start.x + away.x * lead, start.z + away.z * lead};
    if (!field.Inside(from, kFieldMargin)) break;
    std::vector<AuthoredPoint> longer{{Round3(from.x), Round3(from.z)}};
    longer.insert(longer.end(), raw.begin(), raw.end());
    auto w = WalkThrough(std::move(longer), 1);
    if (!w) return w;
    if (room(*w)) {
      char metres[32];
      std::snprintf(metres, sizeof metres, "%.0f", lead / options.scale);
      notes.push_back(
          std::string("the walk begins ") + metres +
          " m before the move, away from the goal: the move alone has no room for a stop clear of "
          "its start and of the final mark");
      return w;
    }
  }
  return walk;
}

// Something a portrait keeps its distance from.
struct Keepout {
  AuthoredPoint at;
  double distance = 0.0;
};

// A portrait moves no farther than this to stand clear.
constexpr double kFarthestMove = 2.0;

// How much nearer p stands to the path or to a keepout than it may: zero or less when it stands clear.
double Missing(AuthoredPoint p, const std::vector<Segment>& path, const std::vector<Keepout>& keepouts) {
  double nearest = 1e36;
  for (const Segment& s : path) nearest = std::min(nearest, SquaredDistanceTo(p, s));
  double missing = kPortraitClearance - std::sqrt(nearest);
  for (const Keepout& k : keepouts) {
    const double dx = p.x - k.at.x, dz = p.z - k.at.z;
    missing = std::max(missing, k.distance - std::sqrt(dx * dx + dz * dz));
  }
  return missing;
}

// The least move that takes a portrait at p to kPortraitClearance from the path and clear of the keepouts,
// inside the field: searched along every degree, each way marched out in steps no longer than the clearance
// still missing (so it never passes the first place that is clear). p itself when it is clear already; where
// no way out within kFarthestMove stays in the field, p.
AuthoredPoint OffThePath(AuthoredPoint p, const std::vector<Segment>& path,
                         const std::vector<Keepout>& keepouts, const Bounds& field) {
  // Only what stands near enough to matter.
  constexpr double kReach = kFarthestMove + kPortraitClearance;
  std::vector<Segment> pieces;
  for (const Segment& s : path)
    if (SquaredDistanceTo(p, s) < kReach * kReach) pieces.push_back(s);
  std::vector<Keepout> near;
  for (const Keepout& k : keepouts)
    if (Distance(p, k.at) < kFarthestMove + k.distance) near.push_back(k);
  if (Missing(p, pieces, near) <= 0.0) return p;
  // A little more than the clearance, so that rounding to the record's three decimals keeps it.
  constexpr double kRounding = 0.002;
  std::optional<AuthoredPoint> best;
  double least = kFarthestMove;
  constexpr int kWays = 360;
  for (int n = 0; n < kWays; ++n) {
    const double angle = 2.0 * 3.14159265358979323846 * n / kWays;
    const double dx = std::cos(angle), dz = std::sin(angle);
    for (double r = 0.0; r < least;) {
      const AuthoredPoint q{p.x + dx * r, p.z + dz * r};
      if (!field.Inside(q, 0.05)) break;
      const double missing = Missing(q, pieces, near) + kRounding;
      if (missing <= 0.0) {
        best = q;
        least = r;
        break;
      }
      r += std::max(missing, 1e-3);
    }
  }
  return best ? AuthoredPoint{Round3(best->x), Round3(best->z)} : p;
}

}  // namespace

// The length of the pitch runs along z, and across runs against x. On a pitch 120 long and 80 wide
// at scale 0.1, along 120 and across 0 become x 4 and z 6.
AuthoredPoint ToAuthored(PitchPoint p, const StageOptions& options) {
  return {(options.pitch.width / 2 - p.across) * options.scale,
          (p.along - options.pitch.length / 2) * options.scale};
}

Result<StagedMatch> LayOut(const GoalStory& story, const StageOptions& options) {
  using R = Result<StagedMatch>;
  const Bounds field{options.pitch.width / 2 * options.scale, options.pitch.length / 2 * options.scale};
  StagedMatch match;
  auto walk = MakeWalk(story, options, field, match.notes);
  if (!walk) return R::Fail(walk.error());
  match.path = walk->path;
  const std::vector<AuthoredPoint>& path = match.path;
  const std::size_t last = path.size() - 1;
  auto allowed = [&](std::size_t k) { return RoomForTrigger(path, k); };
  const std::size_t gap = static_cast<std::size_t>(std::ceil(kTriggerGap / walk->spacing));

  // Trigger points: each moment as close to where it happened as the walk allows.
  std::vector<const StoryMoment*> kept;
  for (const StoryMoment& m : story.moments) kept.push_back(&m);
  std::vector<std::size_t> at;
  while (!kept.empty()) {
    at.assign(kept.size(), 0);
    bool fits = true;
    for (std::size_t i = 0; i < kept.size() && fits; ++i) {
      std::size_t k = walk->IndexOf(kept[i]->pathIndex);
      if (i > 0) k = std::max(k, at[i - 1] + gap);
      while (k <= last && !allowed(k)) ++k;
      at[i] = k;
    }
    // Past the end: pull back from the last point, keeping the gaps.
    for (std::size_t i = kept.size(); i-- > 0 && fits;) {
      std::size_t limit = i + 1 < kept.size() ? (at[i + 1] >= gap ? at[i + 1] - gap : 0) : last;
      if (at[i] > limit) {
        at[i] = limit;
        while (at[i] > 0 && !allowed(at[i])) --at[i];
        if (!allowed(at[i]) || (i + 1 < kept.size() && at[i] + gap > at[i + 1])) fits = false;
      }
    }
    for (std::size_t i = 0; i < kept.size() && fits; ++i)
      fits = at[i] <= last && allowed(at[i]) && (i == 0 || at[i] >= at[i - 1] + gap);
    if (fits) break;
    // Leave out the least important moment (the earliest of equals) and try again.
    std::size_t drop = 0;
    for (std::size_t i = 1; i < kept.size(); ++i)
      if (Priority(kept[i]->kind) > Priority(kept[drop]->kind)) drop = i;
    match.notes.push_back("left out \"" + kept[drop]->title + "\": no room for its stop on the walk");
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(drop));
  }
  if (kept.empty())
    return R::Fail(
        "the move is too short to walk: its " + std::to_string(path.size()) +
        " path points leave no room for a hotspot 0.6 units past the start and 1.1 units before the final "
        "mark (a longer move or a larger --scale is needed)");

  std::vector<AuthoredPoint> markers, triggers;
  for (std::size_t n = 0; n < kept.size(); ++n) {
    const std::size_t k = at[n];
    const AuthoredPoint p = path[k];
    const AuthoredPoint normal = Normal(path, k);
    std::optional<AuthoredPoint> marker;
    double side = n % 2 == 0 ? 1.0 : -1.0;
    for (double offset : {0.55, 0.75, 0.45, 0.35}) {
      for (double s : {side, -side}) {
        const AuthoredPoint c{Round3(p.x + s * offset * normal.x), Round3(p.z + s * offset * normal.z)};
        if (field.Inside(c, kFieldMargin) &&
            MinDistance(c, path, path.size()) >= std::min(0.4, offset - 0.05) &&
            MinDistance(c, markers, markers.size()) >= 0.4) {
          marker = c;
          side = s;
          break;
        }
      }
      if (marker) break;
    }
    if (!marker)
      marker = field.Clamp({p.x + side * 0.55 * normal.x, p.z + side * 0.55 * normal.z}, kFieldMargin);
    const AuthoredPoint trigger{Round3(p.x + side * kTriggerOffset * normal.x),
                                Round3(p.z + side * kTriggerOffset * normal.z)};
    markers.push_back(*marker);
    triggers.push_back(trigger);
    match.hotspots.push_back({kept[n], k, *marker, trigger, HeadingTowards(*marker, trigger)});
  }

  for (std::size_t n = 0; n < story.distances.size(); ++n) {
    const std::size_t k = walk->IndexOf(story.distances[n].pathIndex);
    const AuthoredPoint p = path[k];
    const AuthoredPoint normal = Normal(path, k);
    std::optional<AuthoredPoint> spot;
    for (double offset : {0.5, 0.7, 0.4}) {
      for (double s : {n % 2 ? 1.0 : -1.0, n % 2 ? -1.0 : 1.0}) {
        const AuthoredPoint c{Round3(p.x + s * offset * normal.x), Round3(p.z + s * offset * normal.z)};
        if (field.Inside(c, kFieldMargin) && MinDistance(c, path, path.size()) >= 0.3 &&
            MinDistance(c, markers, markers.size()) >= 0.5) {
          spot = c;
          break;
        }
      }
      if (spot) break;
    }
    if (!spot) spot = field.Clamp({p.x - 0.5 * normal.x, p.z - 0.5 * normal.z}, kFieldMargin);
    match.labels.push_back({std::round(story.distances[n].metres * 10.0) / 10.0, *spot,
                            HeadingTowards(p, path[std::min(last, k + 1)])});
  }

  // Where they stood, or as near it as stands off the path, clear of the markers and the labels; a portrait
  // that moves keeps clear of the others too.
  std::vector<Keepout> keepouts;
  keepouts.reserve(markers.size() + match.labels.size());
  for (const AuthoredPoint& m : markers) keepouts.push_back({m, kPortraitClearance});
  for (const StagedLabel& l : match.labels) keepouts.push_back({l.at, kPortraitClearance});
  std::vector<AuthoredPoint> spots;
  for (const StoryPlayer& p : story.players) {
    const AuthoredPoint a = field.Clamp(ToAuthored(p.at, options), 0.05);
    spots.push_back({Round3(a.x), Round3(a.z)});
  }
  std::vector<Segment> line;
  for (std::size_t i = 1; i < path.size(); ++i) line.push_back({path[i - 1], path[i]});
  std::vector<Keepout> portraits;
  for (const AuthoredPoint& spot : spots)
    if (Missing(spot, line, keepouts) <= 0.0) portraits.push_back({spot, kPortraitSpacing});
  for (std::size_t n = 0; n < spots.size(); ++n) {
    AuthoredPoint stand = spots[n];
    if (Missing(stand, line, keepouts) > 0.0) {
      std::vector<Keepout> around = keepouts;
      around.insert(around.end(), portraits.begin(), portraits.end());
      stand = OffThePath(stand, line, around, field);
      portraits.push_back({stand, kPortraitSpacing});
    }
    match.players.push_back({&story.players[n], stand});
  }
  if (match.players.empty()) return R::Fail("no player to stand on the field");
  return match;
}

// At most three decimals, without trailing zeros: 1.5 gives "1.5" and 10 gives "10". The decimal
// point stops the stripping, so the zeros of whole numbers survive.
std::string JsonNumber(double v) {
  const double r = Round3(v);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f", r);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string JsonText(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      // Copy a well-formed UTF-8 sequence whole (no overlong forms, no surrogates); anything else becomes
      // U+FFFD, since the content readers refuse malformed text.
      const int extra = c >= 0xC2 && c < 0xE0   ? 1
                        : c >= 0xE0 && c < 0xF0 ? 2
                        : c >= 0xF0 && c < 0xF5 ? 3
                                                : -1;
      // A sequence cut off by the end of the text is malformed too; the length test comes first so
      // that the loop stays inside the string.
      bool good = extra > 0 && i + static_cast<std::size_t>(extra) < s.size();
      for (int k = 1; good && k <= extra; ++k)
        good = (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) == 0x80;
      if (good) {
        const auto second = static_cast<unsigned char>(s[i + 1]);
        // The second byte decides the remaining cases: after E0 and F0 a low one would be an
        // overlong form, after ED a high one a surrogate, and after F4 a high one lies beyond
        // U+10FFFF.
        good = !(c == 0xE0 && second < 0xA0) && !(c == 0xED && second >= 0xA0) &&
               !(c == 0xF0 && second < 0x90) && !(c == 0xF4 && second >= 0x90);
      }
      if (good) {
        out.append(s.substr(i, static_cast<std::size_t>(extra) + 1));
        i += static_cast<std::size_t>(extra) + 1;
      } else {
        // Only one byte is skipped, so what follows is read afresh: the bytes E2 82 41 give two
        // replacement characters and then the letter A, which is kept.
        out += "\xEF\xBF\xBD";
        ++i;
      }
    }
  }
  return out + "\"";
}

namespace {

std::string Sprite(const std::string& texture, int x, int y, int w, int h) {
  return "{\"texture\": " + JsonText(texture) + ", \"textureRect\": [" + std::to_string(x) + ", " +
         std::to_string(y) + ", " + std::to_string(w) + ", " + std::to_string(h) + "], \"rect\": [" +
         std::to_string(w) + ", " + std::to_string(h) + "]}";
}

// One catalog entry without a trailing comma, which the caller adds when joining. The dependencies
// are file paths in the content root, not keys of other assets.
std::string Asset(const std::string& key, const std::vector<std::string>& labels, std::string_view type,
                  const std::string& file, const std::vector<std::string>& deps) {
  std::string s = "    {\"key\": " + JsonText(key) + ", \"labels\": [";
  for (std::size_t i = 0; i < labels.size(); ++i) s += (i ? ", " : "") + JsonText(labels[i]);
  s += "], \"type\": " + JsonText(type) + ", \"file\": " + JsonText(file) + ", \"dependencies\": [";
  for (std::size_t i = 0; i < deps.size(); ++i) s += (i ? ", " : "") + JsonText(deps[i]);
  return s + "]}";
}

Result<std::string> Png(const Canvas& canvas, const std::string& name) {
  auto png = canvas.EncodePng();
  if (!png) return Result<std::string>::Fail(name + ": " + png.error());
  return std::string(png->begin(), png->end());
}

}  // namespace

// Builds everything in memory and writes nothing to disk; the first picture or clip that fails
// ends the build. The entries in assets are collected next to the files they name, and the catalog
// is put together from both at the end.
Result<std::vector<ContentFile>> BuildContent(const GoalStory& story, const StagedMatch& layout,
                                              const StageOptions& options, Narrator& narrator,
                                              const std::string& fieldPicture) {
  using R = Result<std::vector<ContentFile>>;
  const std::string& m = options.matchId;
  std::vector<ContentFile> files;
  std::vector<std::string> assets;
  auto put = [&](std::string path, std::string bytes) {
    files.push_back({std::move(path), std::move(bytes)});
  };

  if (!fieldPicture.empty()) {
    put("field/pitch.png", fieldPicture);
    assets.push_back(Asset("field", {}, "Texture", "field/pitch.png", {}));
  }

  std::string arrows = "{\"arrowDatas\": [\n";
  for (std::size_t i = 0; i < layout.path.size(); ++i)
    arrows += "  {\"x\": " + JsonNumber(layout.path[i].x) + ", \"y\": " + JsonNumber(kArrowHeight) +
              ", \"z\": " + JsonNumber(layout.path[i].z) + "}" + (i + 1 < layout.path.size() ? ",\n" : "\n");
  put(m + "/arrows.json", arrows + "]}\n");
  // The three data assets of a match join the id and the name directly, as in "m1arrow", while
  // hotspots and players use slashes, as in "m1/hotspot/1".
  assets.push_back(Asset(m + "arrow", {m}, "ArrowsData", m + "/arrows.json", {}));

  std::string labels = "{\"distanceDatas\": [";
  for (std::size_t i = 0; i < layout.labels.size(); ++i) {
    const StagedLabel& l = layout.labels[i];
    labels += std::string(i ? ",\n  " : "\n  ") + "{\"distance\": " + JsonNumber(l.metres) +
              ", \"x\": " + JsonNumber(l.at.x) + ", \"y\": 0, \"z\": " + JsonNumber(l.at.z) +
              ", \"yRotation\": " + JsonNumber(l.yRotation) + "}";
  }
  put(m + "/distances.json", labels + (layout.labels.empty() ? "]}\n" : "\n]}\n"));
  assets.push_back(Asset(m + "distance", {m}, "DistancesData", m + "/distances.json", {}));

  const Canvas card = DrawFinalCard(kScoringShirt, story.scoreLine == "GOAL" ? "THE GOAL" : "FULL TIME",
                                    story.scoreLine, story.cardCaption);
  auto cardPng = Png(card, m + "/finalcard.png");
  if (!cardPng) return R::Fail(cardPng.error());
  put(m + "/finalcard.png", std::move(*cardPng));
  put(m + "/finalcard.json",
      "{\"finalCardSprite\": " + Sprite(m + "/finalcard.png", 0, 0, card.Width(), card.Height()) +
          ",\n \"title\": " + JsonText(story.finalTitle) +
          ",\n \"content\": " + JsonText(story.finalContent) + "}\n");
  assets.push_back(
      Asset(m + "finalcard", {m}, "FinalCardData", m + "/finalcard.json", {m + "/finalcard.png"}));

  std::vector<std::string> texts;
  for (const StagedHotspot& h : layout.hotspots) texts.push_back(h.moment->text);
  // All texts go in one call, which lets the narrator work on them in parallel.
  std::vector<Result<NarrationClip>> clips = narrator.Speak(texts);
  // Clips are matched to hotspots by index below, so the counts must agree.
  if (clips.size() != texts.size())
    return R::Fail("the narrator returned " + std::to_string(clips.size()) + " clips for " +
                   std::to_string(texts.size()) + " texts");
  for (std::size_t n = 0; n < layout.hotspots.size(); ++n) {
    const StagedHotspot& h = layout.hotspots[n];
    const std::string stem = m + "/hotspot-" + std::to_string(n + 1);
    if (!clips[n])
      return R::Fail("hotspot " + std::to_string(n + 1) + " (" + h.moment->title +
                     "): narration failed: " + clips[n].error());
    const Canvas picture = DrawHotspotCard(CardColour(h.moment->kind), h.moment->minute, h.moment->caption);
    auto png = Png(picture, stem + ".png");
    if (!png) return R::Fail(png.error());
    // The extension comes from the clip, and this one path is used for the file, the JSON and the
    // dependency, so the three cannot differ.
    const std::string clipPath = stem + clips[n]->extension;
    put(stem + ".png", std::move(*png));
    put(clipPath, std::move(clips[n]->bytes));
    put(stem + ".json",
        "{\"hotspotSprite\": " + Sprite(stem + ".png", 0, 0, picture.Width(), picture.Height()) +
            ",\n \"title\": " + JsonText(h.moment->title) + ",\n \"subtitle\": " + JsonText(h.moment->text) +
            ",\n \"x\": " + JsonNumber(h.marker.x) + ", \"z\": " + JsonNumber(h.marker.z) +
            ", \"xTrigger\": " + JsonNumber(h.trigger.x) + ", \"zTrigger\": " + JsonNumber(h.trigger.z) +
            ", \"yRotation\": " + JsonNumber(h.yRotation) + ",\n \"audioClip\": " + JsonText(clipPath) +
            "}\n");
    assets.push_back(Asset(m + "/hotspot/" + std::to_string(n + 1), {"hotspot", m}, "HotspotData",
                           stem + ".json", {stem + ".png", clipPath}));
  }

  // The portraits, four to a row of the atlas.
  const int cols = 4, cell = kPortraitSize;
  // Rounded up so that a part-filled row counts: 22 players need (22 + 3) / 4 = 6 rows.
  const int rows = static_cast<int>((layout.players.size() + cols - 1) / cols);
  Canvas atlas(cols * cell, rows * cell, kBackground);
  for (std::size_t n = 0; n < layout.players.size(); ++n) {
    const StoryPlayer& p = *layout.players[n].player;
    const Rgb shirt = p.scoringTeam ? (p.goalkeeper ? kScoringKeeper : kScoringShirt)
                                    : (p.goalkeeper ? kOtherKeeper : kOtherShirt);
    // The fifth player, n = 4, is in column 0 of row 1 counted from the top. With 6 rows its
    // textureRect starts 6 - 1 - 1 = 4 cells above the bottom.
    const int c = static_cast<int>(n) % cols, r = static_cast<int>(n) / cols;
    atlas.Paste(DrawPortrait(p.name, p.number, shirt, kBackground), c * cell, r * cell);
    const std::string file = m + "/player-" + std::to_string(n + 1) + ".json";
    // textureRect counts from the atlas's bottom-left corner.
    put(file, "{\"playerName\": " + JsonText(p.name) + ", \"playerImage\": " +
                  Sprite(m + "/players.png", c * cell, (rows - 1 - r) * cell, cell, cell) +
                  ", \"x\": " + JsonNumber(layout.players[n].at.x) +
                  ", \"z\": " + JsonNumber(layout.players[n].at.z) + "}\n");
    assets.push_back(Asset(m + "/player/" + std::to_string(n + 1), {"player", m}, "PlayerData", file,
                           {m + "/players.png"}));
  }
  // Encoded after the loop, once all portraits have been pasted in.
  auto atlasPng = Png(atlas, m + "/players.png");
  if (!atlasPng) return R::Fail(atlasPng.error());
  put(m + "/players.png", std::move(*atlasPng));

  // Pointers into files, sorted by path for the listing alone. Adding to files could move its
  // elements, so nothing may be put between here and the last use of sorted.
  std::vector<const ContentFile*> sorted;
  sorted.reserve(files.size());
  for (const ContentFile& f : files) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(),
            [](const ContentFile* a, const ContentFile* b) { return a->path < b->path; });
  std::string catalog = "{\n  \"format\": \"pitchwalk-catalog/1\",\n  \"files\": [\n";
  for (std::size_t i = 0; i < sorted.size(); ++i)
    catalog += "    {\"path\": " + JsonText(sorted[i]->path) +
               ", \"size\": " + std::to_string(sorted[i]->bytes.size()) + ", \"sha256\": \"" +
               Sha256Hex(sorted[i]->bytes) + "\"}" + (i + 1 < sorted.size() ? ",\n" : "\n");
  catalog += "  ],\n  \"assets\": [\n";
  for (std::size_t i = 0; i < assets.size(); ++i)
    catalog += assets[i] + (i + 1 < assets.size() ? ",\n" : "\n");
  // Comes last because it lists the size and hash of each file before it; it does not list itself.
  put("catalog.json", catalog + "  ]\n}\n");
  return files;
}

// Writes the same layout as a single JSON text. Pictures and clips are only named here, with flat
// names such as "m1-hotspot-1.png" where BuildContent uses folders.
std::string BuildCoordinateFile(const GoalStory& story, const StagedMatch& layout,
                                const StageOptions& options) {
  const std::string& m = options.matchId;
  // The older pipeline walks a densely sampled path: at least 100 points, 0.1 apart at most.
  std::vector<double> cum{0.0};
  for (std::size_t i = 1; i < layout.path.size(); ++i)
    cum.push_back(cum.back() + Distance(layout.path[i - 1], layout.path[i]));
  // A path 5 long would need 51 points and gets 100; one 12.05 long gets 122.
  const std::size_t count =
      std::max<std::size_t>(100, static_cast<std::size_t>(std::ceil(cum.back() / 0.1)) + 1);
  const std::vector<AuthoredPoint> dense = Resample(layout.path, cum, count);
  // Adds the fields that players, markings and hotspots have in common. The arrow points are
  // written out by hand because their isMark varies: it is true for points 0, 6, 12 and so on.
  auto entry = [](const std::string& body) {
    return "{" + body +
           ", \"dotted\": false, \"rotatex\": 0, \"rotatez\": 0, \"isMark\": false, \"marking\": 0}";
  };
  std::string s = "{\n\"elements\": {\"description\": {\"title\": " + JsonText(story.finalTitle) +
                  ", \"subtitle\": " + JsonText(story.headline) + "}},\n\"arrow_coordinates\": [\n";
  for (std::size_t i = 0; i < dense.size(); ++i)
    s += "  {\"x\": " + JsonNumber(dense[i].x) + ", \"y\": 0, \"z\": " + JsonNumber(dense[i].z) +
         ", \"dotted\": false, \"rotatex\": 0, \"rotatey\": 0, \"rotatez\": 0, \"isMark\": " +
         (i % 6 == 0 ? "true" : "false") + ", \"marking\": 0}" + (i + 1 < dense.size() ? ",\n" : "\n");
  s += "],\n\"image_coordinates\": [\n";
  // A distance marking is labelled only when another entry follows it: markings go between player frames,
  // and a player circle (placed by nobody) closes the list when a marking would be last.
  std::vector<std::string> images;
  // Index of the next label to write; at most one follows each player.
  std::size_t marking = 0;
  for (std::size_t n = 0; n < layout.players.size(); ++n) {
    const StagedPlayer& p = layout.players[n];
    images.push_back(
        entry("\"x\": " + JsonNumber(p.at.x) + ", \"y\": 0.1, \"z\": " + JsonNumber(p.at.z) +
              ", \"rotatey\": 180, \"height\": 0.5, \"width\": 0.5, \"hotspot\": false, \"imageURL\": " +
              JsonText(m + "-player-" + std::to_string(n + 1) + ".png") +
              ", \"playerName\": " + JsonText(p.player->name)));
    if (marking < layout.labels.size()) {
      const StagedLabel& l = layout.labels[marking++];
      // The picture's name uses whole metres while the distance keeps its decimal: 23.5 names
      // marking-24.png and is written as 23.5.
      const long metres = std::lround(l.metres);
      images.push_back(entry("\"x\": " + JsonNumber(l.at.x) + ", \"y\": 0, \"z\": " + JsonNumber(l.at.z) +
                             ", \"rotatey\": 0, \"hotspot\": false, \"imageURL\": \"marking-" +
                             std::to_string(metres) + ".png\", \"distance\": " + JsonNumber(l.metres)));
    }
  }
  if (images.empty() || images.back().find("marking-") != std::string::npos)
    images.push_back(
        entry("\"x\": 0, \"y\": 0, \"z\": 0, \"rotatey\": 0, \"hotspot\": false, \"imageURL\": "
              "\"player-circle.png\""));
  for (std::size_t i = 0; i < images.size(); ++i)
    s += "  " + images[i] + (i + 1 < images.size() ? ",\n" : "\n");
  s += "],\n\"hotspotasset\": [\n";
  for (std::size_t n = 0; n < layout.hotspots.size(); ++n) {
    const StagedHotspot& h = layout.hotspots[n];
    const std::string stem = m + "-hotspot-" + std::to_string(n + 1);
    // The position written is the trigger's, on the walk, while the rotation is the heading worked
    // out for the marker.
    s += "  " +
         entry("\"x\": " + JsonNumber(h.trigger.x) + ", \"y\": 0, \"z\": " + JsonNumber(h.trigger.z) +
               ", \"rotatey\": " + JsonNumber(h.yRotation) +
               ", \"height\": 1, \"width\": 1.6, \"hotspot\": true" +
               ", \"imageURL\": " + JsonText(stem + ".png") + ", \"audio_url\": " + JsonText(stem + ".ogg") +
               ", \"title\": " + JsonText(h.moment->title) + ", \"subtitle\": " + JsonText(h.moment->text)) +
         (n + 1 < layout.hotspots.size() ? ",\n" : "\n");
  }
  return s + "]\n}\n";
}

}  // namespace pw::importer
