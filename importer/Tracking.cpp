#include "importer/Tracking.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "importer/Csv.h"

namespace pw::importer {
namespace {

// Positions a little off the pitch happen (a ball in the net, a player by the touchline); beyond this
// margin they are not football, most likely the wrong units.
constexpr double kTolerance = 10.0;  // metres
// A change of the ball's velocity at least this sharp is a touch.
constexpr double kTouchMetresPerSecond = 4.0;
// The ball's velocity before and after a frame is measured over this much of its track (at least the
// neighbouring sample): from one frame to the next, a few centimetres of tracking jitter read as a sharp
// change of velocity, and the faster the clip's frame rate, the sharper.
constexpr double kVelocitySpanSeconds = 0.2;
// Nor does a change count that the clip's own jitter could make, measured over the spans it is taken on (the
// last frames before the line have a short span after them): it must stand this many times that jitter's
// spread above it.
constexpr double kJitterSpreads = 5.0;
// A player who came this near the ball in the frames around a change of its velocity can have played it;
// a change with nobody that near (a bounce, the tracking's noise) is no touch.
constexpr double kReachMetres = 2.0;
constexpr double kTouchSpacingSeconds = 0.6;
constexpr std::size_t kMostHotspots = 4;

struct Sample {
  long frame = 0;
  double x = 0.0;  // metres along, from the x = 0 goal line
  double y = 0.0;  // metres across, from the touchline on the right of a team attacking +x... see FromRaw
  std::size_t line = 0;
};

struct Tracked {
  std::string team;
  int number = 0;
  std::string name;
  std::vector<Sample> samples;  // in frame order once sorted
};

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", s);
  return buf;
}

std::string UnitsName(TrackingUnits u) {
  switch (u) {
    case TrackingUnits::Percent: return "percent";
    case TrackingUnits::Unit: return "unit";
    case TrackingUnits::Metres: return "metres";
    case TrackingUnits::Centred: return "centred";
  }
  return "?";
}

// Where each column is, found by its header name; team, number and name may be absent.
struct Columns {
  std::size_t count = 0;
  std::size_t frame = 0, player = 0, x = 0, y = 0;
  std::optional<std::size_t> team, number, name;
};

Result<Columns> ReadHeader(const SourceFile& file, const NumberedLine& line) {
  using R = Result<Columns>;
  auto headerFields = SplitCsv(line.text);
  if (!headerFields)
    return R::Fail(file.name + ": line " + std::to_string(line.number) + ": an unclosed quote");
  std::vector<std::string> header;
  for (const std::string& h : *headerFields) header.push_back(Lower(h));
  auto frameCol = FindColumn(header, {"frame", "frame_id", "frameid", "frame_number", "frame_idx"});
  auto playerCol =
      FindColumn(header, {"player", "player_id", "playerid", "object", "object_id", "id", "track_id"});
  auto xCol = FindColumn(header, {"x", "pos_x", "x_pos"});
  auto yCol = FindColumn(header, {"y", "pos_y", "y_pos"});
  std::string missing;
  if (!frameCol) missing += " frame";
  if (!playerCol) missing += " player";
  if (!xCol) missing += " x";
  if (!yCol) missing += " y";
  if (!missing.empty()) {
    std::string found;
    for (const std::string& h : header) found += (found.empty() ? "" : ", ") + h;
    return R::Fail(file.name + ": line " + std::to_string(line.number) + ": the header lacks the column(s)" +
                   missing + " (found: " + found + ")");
  }
  Columns columns;
  columns.count = header.size();
  columns.frame = *frameCol;
  columns.player = *playerCol;
  columns.x = *xCol;
  columns.y = *yCol;
  columns.team = FindColumn(header, {"team", "team_id", "side", "club"});
  columns.number =
      FindColumn(header, {"number", "shirt", "shirt_number", "jersey", "jersey_number", "jersey_no"});
  columns.name = FindColumn(header, {"name", "player_name"});
  return columns;
}

// A row's x and y in metres from the x = 0 goal line and the y = 0 touchline, from the clip's units.
std::pair<double, double> InMetres(double x, double y, TrackingUnits units, const PitchSize& pitch) {
  const double L = pitch.length, W = pitch.width;
  double mx = x, my = y;
  switch (units) {
    case TrackingUnits::Percent:
      mx = x * L / 100.0;
      my = y * W / 100.0;
      break;
    case TrackingUnits::Unit:
      mx = x * L;
      my = y * W;
      break;
    case TrackingUnits::Metres: break;
    case TrackingUnits::Centred:
      mx = x + L / 2;
      my = y + W / 2;
      break;
  }
  return {mx, my};
}

// The ball's and every player's samples, each in frame order.
struct Clip {
  std::vector<Sample> ball;
  std::map<std::string, Tracked> players;
};

// Every row after the header into the ball's or a player's samples, in the order of the file. A row whose x
// or y is missing is an object not seen in that frame and is skipped.
Result<Clip> ReadRows(const SourceFile& file, const std::vector<NumberedLine>& lines, const Columns& columns,
                      const PitchSize& pitch, const TrackingOptions& options) {
  using R = Result<Clip>;
  const double L = pitch.length, W = pitch.width;
  Clip clip;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const auto& [lineNumber, line] = lines[k];
    const std::string where = file.name + ": line " + std::to_string(lineNumber);
    auto fields = SplitCsv(line);
    if (!fields) return R::Fail(where + ": an unclosed quote");
    if (fields->size() != columns.count)
      return R::Fail(where + ": " + std::to_string(fields->size()) + " fields, the header has " +
                     std::to_string(columns.count));
    const std::string& xs = (*fields)[columns.x];
    const std::string& ys = (*fields)[columns.y];
    if (IsMissing(xs) || IsMissing(ys)) continue;  // not seen in this frame
    auto frame = ParseNumber((*fields)[columns.frame]);
    if (!frame || *frame != std::floor(*frame) || std::fabs(*frame) > 1e12)
      return R::Fail(where + ": frame \"" + (*fields)[columns.frame] + "\" is not a whole number");
    auto x = ParseNumber(xs);
    auto y = ParseNumber(ys);
    if (!x) return R::Fail(where + ": x \"" + xs + "\" is not a number");
    if (!y) return R::Fail(where + ": y \"" + ys + "\" is not a number");
    if (!std::isfinite(*x)) return R::Fail(where + ": x \"" + xs + "\" is not a finite number");
    if (!std::isfinite(*y)) return R::Fail(where + ": y \"" + ys + "\" is not a finite number");
    auto [mx, my] = InMetres(*x, *y, options.units, pitch);
    if (!std::isfinite(mx) || !std::isfinite(my) || mx < -kTolerance || mx > L + kTolerance ||
        my < -kTolerance || my > W + kTolerance)
      return R::Fail(where + ": position (" + xs + ", " + ys + ") lies far outside the " +
                     std::to_string(static_cast<int>(L)) + " x " + std::to_string(static_cast<int>(W)) +
                     " m pitch in " + UnitsName(options.units) + " units (see --units)");
    if (options.yAxis == TrackingYAxis::Up) my = W - my;
    const Sample s{static_cast<long>(*frame), mx, my, lineNumber};
    const std::string& id = (*fields)[columns.player];
    if (id.empty()) return R::Fail(where + ": the player column is empty");
    if (id == options.ballId) {
      clip.ball.push_back(s);
      continue;
    }
    Tracked& t = clip.players[id];
    if (columns.team && !(*fields)[*columns.team].empty()) t.team = (*fields)[*columns.team];
    if (columns.number) {
      auto n = ParseNumber((*fields)[*columns.number]);
      if (n && *n >= 0 && *n < 1000) t.number = static_cast<int>(*n);
    }
    if (columns.name && !(*fields)[*columns.name].empty()) t.name = (*fields)[*columns.name];
    t.samples.push_back(s);
  }
  return clip;
}

// Puts every track in frame order; the ball can be in one place per frame only.
Result<void> SortByFrame(const SourceFile& file, Clip& clip) {
  auto byFrame = [](const Sample& a, const Sample& b) { return a.frame < b.frame; };
  std::vector<Sample>& ball = clip.ball;
  std::stable_sort(ball.begin(), ball.end(), byFrame);
  for (std::size_t k = 1; k < ball.size(); ++k)
    if (ball[k].frame == ball[k - 1].frame)
      return Result<void>::Fail(file.name + ": line " + std::to_string(ball[k].line) +
                                ": a second row for the ball in frame " + std::to_string(ball[k].frame));
  for (auto& [id, t] : clip.players) std::stable_sort(t.samples.begin(), t.samples.end(), byFrame);
  return {};
}

// The ball going from the pitch across a goal line between the posts.
struct Crossing {
  std::size_t sample;  // the first sample beyond the line
  bool towardPlusX;
  double y;  // where it crosses
};

std::vector<Crossing> GoalLineCrossings(const std::vector<Sample>& ball, const PitchSize& pitch) {
  const double L = pitch.length, W = pitch.width;
  std::vector<Crossing> crossings;
  for (std::size_t k = 1; k < ball.size(); ++k) {
    const Sample& a = ball[k - 1];
    const Sample& b = ball[k];
    for (double line : {0.0, L}) {
      const bool out = line == 0.0 ? b.x < 0.0 : b.x > L;
      const bool wasIn = a.x >= 0.0 && a.x <= L;
      if (!out || !wasIn) continue;
      const double t = (line - a.x) / (b.x - a.x);
      const double y = a.y + (b.y - a.y) * t;
      // A metre of slack for the ball's size and the tracking's noise.
      if (std::fabs(y - W / 2) <= kGoalHalfWidth + 1.0) crossings.push_back({k, line == L, y});
    }
  }
  return crossings;
}

// One goal of the clip as the story tells it: the samples of its move, and the scoring team's frame, in which
// a team attacking -x sees the pitch turned half round.
struct GoalMove {
  const std::vector<Sample>& ball;
  double L = 0.0, W = 0.0;
  Crossing goal;
  std::size_t first = 0;  // the move's first sample: the clip's start or the restart after the previous goal
  double framesPerSecond = 25.0;

  PitchPoint ToPitch(double x, double y) const {
    return goal.towardPlusX ? PitchPoint{x, y} : PitchPoint{L - x, W - y};
  }
  long GoalFrame() const { return ball[goal.sample].frame; }
  double SecondsOf(long frame) const {
    return static_cast<double>(frame - ball[first].frame) / framesPerSecond;
  }
  // From the ball's sample a to its sample b.
  double Seconds(std::size_t a, std::size_t b) const {
    return static_cast<double>(ball[b].frame - ball[a].frame) / framesPerSecond;
  }
  // Sample b no more than the span of a velocity after sample a.
  bool WithinSpan(std::size_t a, std::size_t b) const { return Seconds(a, b) <= kVelocitySpanSeconds + 1e-9; }
};

// The move's first sample: after the previous goal, the first sample back on the pitch.
std::size_t MoveStart(const std::vector<Sample>& ball, const std::vector<Crossing>& crossings, int goalNumber,
                      const PitchSize& pitch) {
  const Crossing& goal = crossings[static_cast<std::size_t>(goalNumber - 1)];
  std::size_t first = 0;
  if (goalNumber > 1) {
    first = crossings[static_cast<std::size_t>(goalNumber - 2)].sample;
    while (first < goal.sample && (ball[first].x < 0.0 || ball[first].x > pitch.length)) ++first;
  }
  return first;
}

// The ball's way from the move's start to where it crosses the line, into story.ballPath (points closer than
// a centimetre are one). Gives each sample's vertex of the path.
std::vector<std::size_t> FollowBall(const GoalMove& move, GoalStory& story) {
  const std::vector<Sample>& ball = move.ball;
  std::vector<std::size_t> vertexOfSample(ball.size(), 0);
  for (std::size_t k = move.first; k < move.goal.sample; ++k) {
    const PitchPoint p = move.ToPitch(ball[k].x, ball[k].y);
    if (story.ballPath.empty() ||
        std::hypot(story.ballPath.back().along - p.along, story.ballPath.back().across - p.across) > 0.01)
      story.ballPath.push_back(p);
    vertexOfSample[k] = story.ballPath.size() - 1;
  }
  story.ballPath.push_back(move.ToPitch(move.goal.towardPlusX ? move.L : 0.0, move.goal.y));
  return vertexOfSample;
}

// Where a player stood at a frame: the last sample at or before it.
const Sample* PositionAt(const Tracked& t, long frame) {
  const Sample* found = nullptr;
  for (const Sample& s : t.samples) {
    if (s.frame > frame) break;
    found = &s;
  }
  return found;
}

// A player as the texts name them: the name, else the shirt number and team, else the id.
std::string Label(const std::string& id, const Tracked& t) {
  if (!t.name.empty()) return t.name;
  if (t.number > 0) return "#" + std::to_string(t.number) + (t.team.empty() ? "" : " (" + t.team + ")");
  return "Player " + id;
}

double Metres(PitchPoint a, PitchPoint b) {
  return std::hypot(a.along - b.along, a.across - b.across);
}

struct Touch {
  std::size_t sample;
  double change;
  double speedAfter;
  const std::string* id = nullptr;  // who played it; none when no player came within reach
  const Tracked* who = nullptr;
};

// The spread of the tracking's jitter in the ball's position over the move, metres: each sample set against
// the line through its neighbours (a ball runs straight between touches), the median of those misses taken
// as a normal spread's. Zero when the move is too short to tell.
double BallJitter(const GoalMove& move) {
  const std::vector<Sample>& ball = move.ball;
  std::vector<double> misses;
  for (std::size_t k = move.first + 1; k + 1 <= move.goal.sample; ++k) {
    const Sample &a = ball[k - 1], &b = ball[k], &c = ball[k + 1];
    const double w = static_cast<double>(b.frame - a.frame) / static_cast<double>(c.frame - a.frame);
    // The miss of pure jitter has the spread of one sample times this.
    const double scale = std::sqrt(1.0 + w * w + (1.0 - w) * (1.0 - w));
    misses.push_back(std::fabs(b.x - (a.x + (c.x - a.x) * w)) / scale);
    misses.push_back(std::fabs(b.y - (a.y + (c.y - a.y) * w)) / scale);
  }
  if (misses.size() < 16) return 0.0;
  auto middle = misses.begin() + static_cast<std::ptrdiff_t>(misses.size() / 2);
  std::nth_element(misses.begin(), middle, misses.end());
  return *middle / 0.6745;  // the median of a normal spread's size, in spreads
}

struct VelocityChange {
  double change = 0.0;      // metres per second
  double threshold = 0.0;   // what it must reach to be a touch
  double speedAfter = 0.0;  // metres per second
};

// The ball's velocity change at each sample of the move: its velocity over the span after the sample against
// the span before it.
std::vector<VelocityChange> VelocityChanges(const GoalMove& move) {
  const std::vector<Sample>& ball = move.ball;
  const std::size_t last = move.goal.sample;
  const double jitter = BallJitter(move);
  std::vector<VelocityChange> changes(ball.size());
  std::size_t back = move.first, ahead = move.first;
  for (std::size_t k = move.first + 1; k < last; ++k) {
    while (back + 1 < k && !move.WithinSpan(back, k)) ++back;
    ahead = std::max(ahead, k + 1);
    while (ahead + 1 <= last && move.WithinSpan(k, ahead + 1)) ++ahead;
    const double before = move.Seconds(back, k), after = move.Seconds(k, ahead);
    const double ux = (ball[k].x - ball[back].x) / before, uy = (ball[k].y - ball[back].y) / before;
    const double vx = (ball[ahead].x - ball[k].x) / after, vy = (ball[ahead].y - ball[k].y) / after;
    // Jitter alone moves each coordinate of the change by this spread.
    const double spread = jitter * std::sqrt(1.0 / (before * before) + 1.0 / (after * after) +
                                             (1.0 / before + 1.0 / after) * (1.0 / before + 1.0 / after));
    changes[k] = {std::hypot(vx - ux, vy - uy), std::max(kTouchMetresPerSecond, kJitterSpreads * spread),
                  std::hypot(vx, vy)};
  }
  return changes;
}

// For a search by frame among samples in frame order.
bool BeforeFrame(const Sample& s, long frame) {
  return s.frame < frame;
}

// The ball's sample in a frame, if it was seen then.
const Sample* BallAt(const std::vector<Sample>& ball, long frame) {
  auto it = std::lower_bound(ball.begin(), ball.end(), frame, BeforeFrame);
  return it != ball.end() && it->frame == frame ? &*it : nullptr;
}

// Who played the ball at a sample: the player who came nearest it in the frames around it, if within reach.
void FindPlayer(const GoalMove& move, const std::map<std::string, Tracked>& players, Touch& touch) {
  const long frame = move.ball[touch.sample].frame;
  const double spanFrames = kVelocitySpanSeconds * move.framesPerSecond + 1e-9;
  double best = kReachMetres;
  const auto from = static_cast<long>(std::ceil(static_cast<double>(frame) - spanFrames));
  for (const auto& [id, t] : players)
    for (auto it = std::lower_bound(t.samples.begin(), t.samples.end(), from, BeforeFrame);
         it != t.samples.end() && static_cast<double>(it->frame - frame) <= spanFrames; ++it) {
      const Sample& s = *it;
      const Sample* b = BallAt(move.ball, s.frame);
      if (!b) continue;
      if (const double d = std::hypot(s.x - b->x, s.y - b->y); d <= best) {
        best = d;
        touch.id = &id;
        touch.who = &t;
      }
    }
}

// Touches: the sharpest changes of the ball's velocity (each the sharpest within the span around it) that a
// player came near enough to make, strongest first, kept apart in time, at most four; the last one before
// the goal is the shot, whatever its strength. Given in the order they happen. When no player came near any
// change (players not tracked by the ball), the changes are kept without a player.
std::vector<Touch> FindTouches(const GoalMove& move, const std::map<std::string, Tracked>& players) {
  const std::vector<Sample>& ball = move.ball;
  const std::vector<VelocityChange> change = VelocityChanges(move);
  std::vector<Touch> changes, candidates;
  for (std::size_t k = move.first + 1; k < move.goal.sample; ++k) {
    const double c = change[k].change;
    if (c < change[k].threshold) continue;
    bool sharpest = true;
    for (std::size_t m = k - 1; sharpest && m > move.first && move.WithinSpan(m, k); --m)
      sharpest = change[m].change < c;
    for (std::size_t m = k + 1; sharpest && m < move.goal.sample && move.WithinSpan(k, m); ++m)
      sharpest = change[m].change <= c;
    if (!sharpest) continue;
    Touch t{k, c, change[k].speedAfter};
    FindPlayer(move, players, t);
    changes.push_back(t);
    if (t.who) candidates.push_back(t);
  }
  if (candidates.empty()) candidates = changes;
  std::vector<Touch> touches;
  if (!candidates.empty()) {
    touches.push_back(candidates.back());
    std::vector<Touch> rest(candidates.begin(), candidates.end() - 1);
    std::stable_sort(rest.begin(), rest.end(),
                     [](const Touch& a, const Touch& b) { return a.change > b.change; });
    for (const Touch& t : rest) {
      if (touches.size() >= kMostHotspots) break;
      bool apart = true;
      for (const Touch& kept : touches)
        apart = apart && std::fabs(move.SecondsOf(ball[t.sample].frame) -
                                   move.SecondsOf(ball[kept.sample].frame)) >= kTouchSpacingSeconds;
      if (apart) touches.push_back(t);
    }
    std::sort(touches.begin(), touches.end(),
              [](const Touch& a, const Touch& b) { return a.sample < b.sample; });
  }
  return touches;
}

// Who scored, as the shot's player tells it.
struct Scorer {
  std::string name = "the scorer";
  std::string team;  // empty when the shot had no player near it, or the player has no team
};

// A moment for each touch, the last one the shot (or one for the goal itself when the ball was never touched
// sharply).
Scorer TellTouches(const GoalMove& move, const std::vector<Touch>& touches,
                   const std::vector<std::size_t>& vertexOfSample, GoalStory& story) {
  const std::vector<Sample>& ball = move.ball;
  Scorer scorer;
  const long goalFrame = move.GoalFrame();
  const PitchPoint goalMouth{move.L, move.W / 2};
  for (std::size_t n = 0; n < touches.size(); ++n) {
    const Touch& t = touches[n];
    const bool shot = n + 1 == touches.size();
    const double at = move.SecondsOf(ball[t.sample].frame);
    const std::string name = t.who ? Label(*t.id, *t.who) : "a player";
    if (shot) {
      scorer.name = name;
      if (t.who) scorer.team = t.who->team;
    }
    const PitchPoint p = move.ToPitch(ball[t.sample].x, ball[t.sample].y);
    StoryMoment m;
    m.kind = shot ? MomentKind::Shot : MomentKind::Touch;
    m.pathIndex = vertexOfSample[t.sample];
    m.minute = Seconds(at) + "s";
    m.title = (shot ? "Shot at " : "Touch at ") + Seconds(at) + " s";
    m.caption = shot ? "SHOT" : "TOUCH";
    m.text =
        "After " + Seconds(at) + " seconds, frame " + std::to_string(ball[t.sample].frame) + ": " + name +
        (shot ? " shoots from " + std::to_string(std::lround(Metres(p, goalMouth))) +
                    " metres; the ball crosses the line at frame " + std::to_string(goalFrame) + "."
              : " plays the ball on at " + std::to_string(std::lround(t.speedAfter)) + " metres per second.");
    story.moments.push_back(std::move(m));
  }
  if (touches.empty()) {
    StoryMoment m;
    m.kind = MomentKind::Shot;
    m.pathIndex = story.ballPath.size() - 2;
    m.minute = Seconds(move.SecondsOf(goalFrame)) + "s";
    m.title = "Goal at " + Seconds(move.SecondsOf(goalFrame)) + " s";
    m.caption = "GOAL";
    m.text = "After " + Seconds(move.SecondsOf(goalFrame)) + " seconds, frame " + std::to_string(goalFrame) +
             ": the ball crosses the line.";
    story.moments.push_back(std::move(m));
  }
  return scorer;
}

// Every tracked player where they stood when the ball crossed the line. The defending player nearest the goal
// is taken for its keeper (drawn in the keeper's colour).
void PlacePlayers(const GoalMove& move, const std::map<std::string, Tracked>& players,
                  const std::string& scoringTeam, GoalStory& story) {
  const PitchPoint goalMouth{move.L, move.W / 2};
  std::optional<std::size_t> keeper;
  double keeperDistance = 1e18;
  for (const auto& [id, t] : players) {
    const Sample* s = PositionAt(t, move.GoalFrame());
    if (!s) continue;
    StoryPlayer p{Label(id, t), t.number, scoringTeam.empty() || t.team == scoringTeam, false,
                  move.ToPitch(s->x, s->y)};
    if (!p.scoringTeam && Metres(p.at, goalMouth) < keeperDistance) {
      keeperDistance = Metres(p.at, goalMouth);
      keeper = story.players.size();
    }
    story.players.push_back(std::move(p));
  }
  if (keeper && !scoringTeam.empty()) story.players[*keeper].goalkeeper = true;
}

// The shot's distance to the goal and, with a touch before it, the length of that pass.
void MeasureDistances(const GoalMove& move, const std::vector<Touch>& touches,
                      const std::vector<std::size_t>& vertexOfSample, GoalStory& story) {
  if (touches.empty()) return;
  const std::vector<Sample>& ball = move.ball;
  const PitchPoint goalMouth{move.L, move.W / 2};
  const std::size_t shot = touches.back().sample;
  const PitchPoint shotAt = move.ToPitch(ball[shot].x, ball[shot].y);
  story.distances.push_back({Metres(shotAt, goalMouth), vertexOfSample[shot]});
  if (touches.size() >= 2) {
    const std::size_t pass = touches[touches.size() - 2].sample;
    story.distances.push_back(
        {Metres(move.ToPitch(ball[pass].x, ball[pass].y), shotAt), vertexOfSample[pass]});
  }
}

// The headline and the final card's texts.
void WriteCard(const GoalMove& move, int goalNumber, std::size_t goals, std::size_t touches,
               const Scorer& scorer, GoalStory& story) {
  const std::vector<Sample>& ball = move.ball;
  const long goalFrame = move.GoalFrame();
  const std::string& team = scorer.team;
  story.headline = "goal " + std::to_string(goalNumber) + " of " + std::to_string(goals) +
                   ": the ball crosses the line at frame " + std::to_string(goalFrame) + " (" +
                   Seconds(move.SecondsOf(goalFrame)) + " s), shot by " + scorer.name;
  story.scoreLine = "GOAL";
  story.cardCaption = team.empty() ? "TRACKED CLIP" : team;
  story.finalTitle = team.empty() ? "The goal" : "Goal for " + team;
  story.finalContent =
      "From a tracking clip of " + std::to_string(ball.back().frame - ball.front().frame + 1) +
      " frames: " + scorer.name + " scores; the ball crosses the line at frame " + std::to_string(goalFrame) +
      ", " + Seconds(move.SecondsOf(goalFrame)) + " seconds into the move, after " + std::to_string(touches) +
      (touches == 1 ? " touch." : " touches.");
}

}  // namespace

Result<GoalStory> ReadTrackingGoal(const SourceFile& file, int goalNumber, const PitchSize& pitch,
                                   const TrackingOptions& options) {
  using R = Result<GoalStory>;
  if (!(options.framesPerSecond > 0.0)) return R::Fail("tracking: the frame rate must be positive");

  const std::vector<NumberedLine> lines = NonBlankLines(file.text);
  if (lines.empty()) return R::Fail(file.name + ": the file is empty; a header line and rows are expected");
  auto columns = ReadHeader(file, lines[0]);
  if (!columns) return R::Fail(columns.error());
  auto clip = ReadRows(file, lines, *columns, pitch, options);
  if (!clip) return R::Fail(clip.error());
  if (clip->ball.size() < 2)
    return R::Fail(file.name + ": the ball (player id \"" + options.ballId + "\") has " +
                   std::to_string(clip->ball.size()) + " tracked rows; a goal needs its way (see --ball-id)");
  if (auto sorted = SortByFrame(file, *clip); !sorted) return R::Fail(sorted.error());

  const std::vector<Crossing> crossings = GoalLineCrossings(clip->ball, pitch);
  if (crossings.empty())
    return R::Fail(file.name +
                   ": the ball never crosses a goal line between the posts, so the clip holds no goal");
  if (goalNumber < 1 || goalNumber > static_cast<int>(crossings.size()))
    return R::Fail(file.name + ": there is no goal " + std::to_string(goalNumber) + "; the clip holds " +
                   std::to_string(crossings.size()) + (crossings.size() == 1 ? " goal" : " goals"));
  const GoalMove move{clip->ball,
                      pitch.length,
                      pitch.width,
                      crossings[static_cast<std::size_t>(goalNumber - 1)],
                      MoveStart(clip->ball, crossings, goalNumber, pitch),
                      options.framesPerSecond};

  GoalStory story;
  const std::vector<std::size_t> vertexOfSample = FollowBall(move, story);
  if (story.ballPath.size() < 2)
    return R::Fail(file.name + ": the ball's way to the goal at frame " + std::to_string(move.GoalFrame()) +
                   " cannot be followed: it has a single tracked position");
  const std::vector<Touch> touches = FindTouches(move, clip->players);
  const Scorer scorer = TellTouches(move, touches, vertexOfSample, story);
  PlacePlayers(move, clip->players, scorer.team, story);
  if (story.players.empty())
    return R::Fail(file.name + ": no player is tracked at or before the goal frame " +
                   std::to_string(move.GoalFrame()));
  MeasureDistances(move, touches, vertexOfSample, story);
  WriteCard(move, goalNumber, crossings.size(), touches.size(), scorer, story);
  return story;
}

}  // namespace pw::importer
