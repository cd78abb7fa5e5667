#include "importer/Tracking.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace pw::importer {
namespace {

// Positions a little off the pitch happen (a ball in the net, a player by the touchline); beyond this
// margin they are not football, most likely the wrong units.
constexpr double kTolerance = 10.0;  // metres
// A change of the ball's velocity at least this sharp is a touch.
constexpr double kTouchMetresPerSecond = 4.0;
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

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Trim(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

// Splits one CSV line; fields may be double-quoted ("" inside is a quote). An unclosed quote is an error.
std::optional<std::vector<std::string>> SplitCsv(std::string_view line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(Trim(field));
      field.clear();
    } else {
      field += c;
    }
  }
  if (quoted) return std::nullopt;
  fields.push_back(Trim(field));
  return fields;
}

std::optional<double> ParseNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return v;
}

bool IsMissing(const std::string& text) {
  const std::string l = Lower(text);
  return l.empty() || l == "nan" || l == "null" || l == "na";
}

std::optional<std::size_t> FindColumn(const std::vector<std::string>& header,
                                      std::initializer_list<const char*> names) {
  for (const char* name : names)
    for (std::size_t i = 0; i < header.size(); ++i)
      if (header[i] == name) return i;
  return std::nullopt;
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", s);
  return buf;
}

std::string UnitsName(TrackingUnits u) {
  switch (u) {
    case TrackingUnits::Percent:
      return "percent";
    case TrackingUnits::Unit:
      return "unit";
    case TrackingUnits::Metres:
      return "metres";
    case TrackingUnits::Centred:
      return "centred";
  }
  return "?";
}

}  // namespace

Result<GoalStory> ReadTrackingGoal(const SourceFile& file, int goalNumber, const PitchSize& pitch,
                                   const TrackingOptions& options) {
  using R = Result<GoalStory>;
  const double L = pitch.length, W = pitch.width;
  if (!(options.framesPerSecond > 0.0)) return R::Fail("tracking: the frame rate must be positive");

  // Lines, with the line number for messages.
  std::vector<std::pair<std::size_t, std::string_view>> lines;
  std::string_view text = file.text;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
  for (std::size_t start = 0, n = 1; start < text.size(); ++n) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!Trim(line).empty()) lines.emplace_back(n, line);
    start = end + 1;
  }
  if (lines.empty()) return R::Fail(file.name + ": the file is empty; a header line and rows are expected");
  auto headerFields = SplitCsv(lines[0].second);
  if (!headerFields)
    return R::Fail(file.name + ": line " + std::to_string(lines[0].first) + ": an unclosed quote");
  std::vector<std::string> header;
  for (const std::string& h : *headerFields) header.push_back(Lower(h));
  auto frameCol = FindColumn(header, {"frame", "frame_id", "frameid", "frame_number", "frame_idx"});
  auto playerCol =
      FindColumn(header, {"player", "player_id", "playerid", "object", "object_id", "id", "track_id"});
  auto xCol = FindColumn(header, {"x", "pos_x", "x_pos"});
  auto yCol = FindColumn(header, {"y", "pos_y", "y_pos"});
  auto teamCol = FindColumn(header, {"team", "team_id", "side", "club"});
  auto numberCol =
      FindColumn(header, {"number", "shirt", "shirt_number", "jersey", "jersey_number", "jersey_no"});
  auto nameCol = FindColumn(header, {"name", "player_name"});
  {
    std::string missing;
    if (!frameCol) missing += " frame";
    if (!playerCol) missing += " player";
    if (!xCol) missing += " x";
    if (!yCol) missing += " y";
    if (!missing.empty()) {
      std::string found;
      for (const std::string& h : header) found += (found.empty() ? "" : ", ") + h;
      return R::Fail(file.name + ": line " + std::to_string(lines[0].first) +
                     ": the header lacks the column(s)" + missing + " (found: " + found + ")");
    }
  }

  std::vector<Sample> ball;
  std::map<std::string, Tracked> players;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const auto& [lineNumber, line] = lines[k];
    const std::string where = file.name + ": line " + std::to_string(lineNumber);
    auto fields = SplitCsv(line);
    if (!fields) return R::Fail(where + ": an unclosed quote");
    if (fields->size() != header.size())
      return R::Fail(where + ": " + std::to_string(fields->size()) + " fields, the header has " +
                     std::to_string(header.size()));
    const std::string& xs = (*fields)[*xCol];
    const std::string& ys = (*fields)[*yCol];
    if (IsMissing(xs) || IsMissing(ys)) continue;  // not seen in this frame
    auto frame = ParseNumber((*fields)[*frameCol]);
    if (!frame || *frame != std::floor(*frame) || std::fabs(*frame) > 1e12)
      return R::Fail(where + ": frame \"" + (*fields)[*frameCol] + "\" is not a whole number");
    auto x = ParseNumber(xs);
    auto y = ParseNumber(ys);
    if (!x) return R::Fail(where + ": x \"" + xs + "\" is not a number");
    if (!y) return R::Fail(where + ": y \"" + ys + "\" is not a number");
    if (!std::isfinite(*x)) return R::Fail(where + ": x \"" + xs + "\" is not a finite number");
    if (!std::isfinite(*y)) return R::Fail(where + ": y \"" + ys + "\" is not a finite number");
    double mx = *x, my = *y;
    switch (options.units) {
      case TrackingUnits::Percent:
        mx = *x * L / 100.0;
        my = *y * W / 100.0;
        break;
      case TrackingUnits::Unit:
        mx = *x * L;
        my = *y * W;
        break;
      case TrackingUnits::Metres:
        break;
      case TrackingUnits::Centred:
        mx = *x + L / 2;
        my = *y + W / 2;
        break;
    }
    if (!std::isfinite(mx) || !std::isfinite(my) || mx < -kTolerance || mx > L + kTolerance ||
        my < -kTolerance || my > W + kTolerance)
      return R::Fail(where + ": position (" + xs + ", " + ys + ") lies far outside the " +
                     std::to_string(static_cast<int>(L)) + " x " + std::to_string(static_cast<int>(W)) +
                     " m pitch in " + UnitsName(options.units) + " units (see --units)");
    if (options.yAxis == TrackingYAxis::Up) my = W - my;
    const Sample s{static_cast<long>(*frame), mx, my, lineNumber};
    const std::string& id = (*fields)[*playerCol];
    if (id.empty()) return R::Fail(where + ": the player column is empty");
    if (id == options.ballId) {
      ball.push_back(s);
      continue;
    }
    Tracked& t = players[id];
    if (teamCol && !(*fields)[*teamCol].empty()) t.team = (*fields)[*teamCol];
    if (numberCol) {
      auto n = ParseNumber((*fields)[*numberCol]);
      if (n && *n >= 0 && *n < 1000) t.number = static_cast<int>(*n);
    }
    if (nameCol && !(*fields)[*nameCol].empty()) t.name = (*fields)[*nameCol];
    t.samples.push_back(s);
  }
  if (ball.size() < 2)
    return R::Fail(file.name + ": the ball (player id \"" + options.ballId + "\") has " +
                   std::to_string(ball.size()) + " tracked rows; a goal needs its way (see --ball-id)");
  auto byFrame = [](const Sample& a, const Sample& b) { return a.frame < b.frame; };
  std::stable_sort(ball.begin(), ball.end(), byFrame);
  for (std::size_t k = 1; k < ball.size(); ++k)
    if (ball[k].frame == ball[k - 1].frame)
      return R::Fail(file.name + ": line " + std::to_string(ball[k].line) +
                     ": a second row for the ball in frame " + std::to_string(ball[k].frame));
  for (auto& [id, t] : players) std::stable_sort(t.samples.begin(), t.samples.end(), byFrame);

  // Goals: the ball going from the pitch across a goal line between the posts.
  struct Crossing {
    std::size_t sample;  // the first sample beyond the line
    bool towardPlusX;
    double y;  // where it crosses
  };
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
  if (crossings.empty())
    return R::Fail(file.name +
                   ": the ball never crosses a goal line between the posts, so the clip holds no goal");
  if (goalNumber < 1 || goalNumber > static_cast<int>(crossings.size()))
    return R::Fail(file.name + ": there is no goal " + std::to_string(goalNumber) + "; the clip holds " +
                   std::to_string(crossings.size()) + (crossings.size() == 1 ? " goal" : " goals"));
  const Crossing goal = crossings[static_cast<std::size_t>(goalNumber - 1)];
  std::size_t first = 0;
  if (goalNumber > 1) {
    first = crossings[static_cast<std::size_t>(goalNumber - 2)].sample;
    while (first < goal.sample && (ball[first].x < 0.0 || ball[first].x > L)) ++first;
  }

  // The scoring team's frame: a team attacking -x sees the pitch turned half round.
  auto toPitch = [&](double x, double y) {
    return goal.towardPlusX ? PitchPoint{x, y} : PitchPoint{L - x, W - y};
  };
  const long goalFrame = ball[goal.sample].frame;
  const long firstFrame = ball[first].frame;
  auto secondsOf = [&](long frame) {
    return static_cast<double>(frame - firstFrame) / options.framesPerSecond;
  };

  GoalStory story;
  std::vector<std::size_t> vertexOfSample(ball.size(), 0);
  for (std::size_t k = first; k < goal.sample; ++k) {
    const PitchPoint p = toPitch(ball[k].x, ball[k].y);
    if (story.ballPath.empty() ||
        std::hypot(story.ballPath.back().along - p.along, story.ballPath.back().across - p.across) > 0.01)
      story.ballPath.push_back(p);
    vertexOfSample[k] = story.ballPath.size() - 1;
  }
  const PitchPoint lineCrossing = toPitch(goal.towardPlusX ? L : 0.0, goal.y);
  story.ballPath.push_back(lineCrossing);
  if (story.ballPath.size() < 2)
    return R::Fail(file.name + ": the ball's way to the goal at frame " + std::to_string(goalFrame) +
                   " cannot be followed: it has a single tracked position");

  // Touches: sharp changes of the ball's velocity, strongest first, kept apart in time.
  struct Touch {
    std::size_t sample;
    double change;
    double speedAfter;
  };
  std::vector<Touch> candidates;
  auto velocity = [&](std::size_t k) {  // from sample k to k + 1, metres per second
    const double dt = static_cast<double>(ball[k + 1].frame - ball[k].frame) / options.framesPerSecond;
    return std::pair<double, double>{(ball[k + 1].x - ball[k].x) / dt, (ball[k + 1].y - ball[k].y) / dt};
  };
  for (std::size_t k = first + 1; k < goal.sample; ++k) {
    auto [ux, uy] = velocity(k - 1);
    auto [vx, vy] = velocity(k);
    const double change = std::hypot(vx - ux, vy - uy);
    if (change >= kTouchMetresPerSecond) candidates.push_back({k, change, std::hypot(vx, vy)});
  }
  std::vector<Touch> touches;
  if (!candidates.empty()) {
    // The last touch before the goal is the shot, whatever its strength.
    touches.push_back(candidates.back());
    std::vector<Touch> rest(candidates.begin(), candidates.end() - 1);
    std::stable_sort(rest.begin(), rest.end(),
                     [](const Touch& a, const Touch& b) { return a.change > b.change; });
    for (const Touch& t : rest) {
      if (touches.size() >= kMostHotspots) break;
      bool apart = true;
      for (const Touch& kept : touches)
        apart = apart && std::fabs(secondsOf(ball[t.sample].frame) - secondsOf(ball[kept.sample].frame)) >=
                             kTouchSpacingSeconds;
      if (apart) touches.push_back(t);
    }
    std::sort(touches.begin(), touches.end(),
              [](const Touch& a, const Touch& b) { return a.sample < b.sample; });
  }

  // Where each player stood at a frame: the last sample at or before it.
  auto positionAt = [&](const Tracked& t, long frame) -> const Sample* {
    const Sample* found = nullptr;
    for (const Sample& s : t.samples) {
      if (s.frame > frame) break;
      found = &s;
    }
    return found;
  };
  auto label = [&](const std::string& id, const Tracked& t) {
    if (!t.name.empty()) return t.name;
    if (t.number > 0) return "#" + std::to_string(t.number) + (t.team.empty() ? "" : " (" + t.team + ")");
    return "Player " + id;
  };
  auto nearest = [&](std::size_t sample) -> std::pair<const std::string*, const Tracked*> {
    double best = 1e18;
    std::pair<const std::string*, const Tracked*> found{nullptr, nullptr};
    for (const auto& [id, t] : players)
      if (const Sample* s = positionAt(t, ball[sample].frame); s && s->frame == ball[sample].frame) {
        const double d = std::hypot(s->x - ball[sample].x, s->y - ball[sample].y);
        if (d < best) {
          best = d;
          found = {&id, &t};
        }
      }
    return found;
  };

  std::string scoringTeam;
  std::string scorer = "the scorer";
  const PitchPoint goalMouth{L, W / 2};
  auto metres = [](PitchPoint a, PitchPoint b) { return std::hypot(a.along - b.along, a.across - b.across); };
  for (std::size_t n = 0; n < touches.size(); ++n) {
    const Touch& t = touches[n];
    const bool shot = n + 1 == touches.size();
    const double at = secondsOf(ball[t.sample].frame);
    auto [id, who] = nearest(t.sample);
    const std::string name = who ? label(*id, *who) : "a player";
    if (shot) {
      scorer = name;
      if (who) scoringTeam = who->team;
    }
    const PitchPoint p = toPitch(ball[t.sample].x, ball[t.sample].y);
    StoryMoment m;
    m.kind = shot ? MomentKind::Shot : MomentKind::Touch;
    m.pathIndex = vertexOfSample[t.sample];
    m.minute = Seconds(at) + "s";
    m.title = (shot ? "Shot at " : "Touch at ") + Seconds(at) + " s";
    m.caption = shot ? "SHOT" : "TOUCH";
    m.text =
        "After " + Seconds(at) + " seconds, frame " + std::to_string(ball[t.sample].frame) + ": " + name +
        (shot ? " shoots from " + std::to_string(std::lround(metres(p, goalMouth))) +
                    " metres; the ball crosses the line at frame " + std::to_string(goalFrame) + "."
              : " plays the ball on at " + std::to_string(std::lround(t.speedAfter)) + " metres per second.");
    story.moments.push_back(std::move(m));
  }
  if (touches.empty()) {
    StoryMoment m;
    m.kind = MomentKind::Shot;
    m.pathIndex = story.ballPath.size() - 2;
    m.minute = Seconds(secondsOf(goalFrame)) + "s";
    m.title = "Goal at " + Seconds(secondsOf(goalFrame)) + " s";
    m.caption = "GOAL";
    m.text = "After " + Seconds(secondsOf(goalFrame)) + " seconds, frame " + std::to_string(goalFrame) +
             ": the ball crosses the line.";
    story.moments.push_back(std::move(m));
  }

  // Every tracked player where they stood when the ball crossed the line.
  std::optional<std::size_t> keeper;
  double keeperDistance = 1e18;
  for (const auto& [id, t] : players) {
    const Sample* s = positionAt(t, goalFrame);
    if (!s) continue;
    StoryPlayer p{label(id, t), t.number, scoringTeam.empty() || t.team == scoringTeam, false,
                  toPitch(s->x, s->y)};
    if (!p.scoringTeam && metres(p.at, goalMouth) < keeperDistance) {
      keeperDistance = metres(p.at, goalMouth);
      keeper = story.players.size();
    }
    story.players.push_back(std::move(p));
  }
  if (story.players.empty())
    return R::Fail(file.name + ": no player is tracked at or before the goal frame " +
                   std::to_string(goalFrame));
  // The defending player nearest the goal is taken for its keeper (drawn in the keeper's colour).
  if (keeper && !scoringTeam.empty()) story.players[*keeper].goalkeeper = true;

  if (!touches.empty()) {
    const std::size_t shot = touches.back().sample;
    const PitchPoint shotAt = toPitch(ball[shot].x, ball[shot].y);
    story.distances.push_back({metres(shotAt, goalMouth), vertexOfSample[shot]});
    if (touches.size() >= 2) {
      const std::size_t pass = touches[touches.size() - 2].sample;
      story.distances.push_back({metres(toPitch(ball[pass].x, ball[pass].y), shotAt), vertexOfSample[pass]});
    }
  }

  const std::string team = scoringTeam.empty() ? "" : scoringTeam;
  story.headline = "goal " + std::to_string(goalNumber) + " of " + std::to_string(crossings.size()) +
                   ": the ball crosses the line at frame " + std::to_string(goalFrame) + " (" +
                   Seconds(secondsOf(goalFrame)) + " s), shot by " + scorer;
  story.scoreLine = "GOAL";
  story.cardCaption = team.empty() ? "TRACKED CLIP" : team;
  story.finalTitle = team.empty() ? "The goal" : "Goal for " + team;
  story.finalContent = "From a tracking clip of " +
                       std::to_string(ball.back().frame - ball.front().frame + 1) + " frames: " + scorer +
                       " scores; the ball crosses the line at frame " + std::to_string(goalFrame) + ", " +
                       Seconds(secondsOf(goalFrame)) + " seconds into the move, after " +
                       std::to_string(touches.size()) + (touches.size() == 1 ? " touch." : " touches.");
  return story;
}

}  // namespace pw::importer
