// Building a goal's story from a read Metrica match: the move that ended in the goal, its moments, the
// players on the field at the shot, the distances and the final card's texts.
#include "importer/Metrica.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "importer/MetricaData.h"

namespace pw::importer {
namespace {

using metrica::Event;
using metrica::Point;

// Ids decide when both sides have one, whatever the names say. If either id is missing the names
// are compared exactly, case included.
bool SameTeam(const std::string& nameA, const std::string& idA, const std::string& nameB,
              const std::string& idB) {
  if (!idA.empty() && !idB.empty()) return idA == idB;
  return nameA == nameB;
}

bool SameTeam(const Event& a, const Event& b) {
  return SameTeam(a.team, a.teamId, b.team, b.teamId);
}

// Events of the other team that do not take the ball from the move: a duel, a foul suffered, a card.
bool LeavesTheBall(const Event& e) {
  // MoveStart steps over these when it walks back, so an opponent's challenge in the middle of a
  // move does not cut it short.
  return e.type == "CHALLENGE" || e.type == "FAULT RECEIVED" || e.type == "CARD";
}

std::string MinuteOf(const Event& e) {
  // Gives the minute being played, counted from 1: 1390 s is 23.2 minutes and so minute 24. In
  // period 2 a restarted clock at 600 s gives 10 + 1 + 45 = 56, the same as a running clock at
  // 3300 s.
  int minute = static_cast<int>(std::floor(e.startTime / 60.0)) + 1;
  if (e.period == 2 && e.startTime < 45 * 60) minute += 45;  // a clock restarted at half time
  return std::to_string(minute);
}

std::string Metres(double m) {
  // Rounds to whole metres, halves away from zero: 17.5 gives "18".
  return std::to_string(std::lround(m));
}

// "Player9" gives 9: the anonymised samples name each player by the shirt number.
int NumberInName(const std::string& name) {
  // Walks back over the digits at the end of the name. No digits, or more than three, gives 0,
  // which stands for an unknown number; the limit also keeps stoi within the range of int.
  std::size_t end = name.size(), start = end;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) --start;
  if (start == end || end - start > 3) return 0;
  return std::stoi(name.substr(start));
}

std::string RestartVerb(const Event& e) {
  if (e.Has("CORNER KICK")) return "takes a corner";
  if (e.Has("FREE KICK")) return "takes a free kick";
  if (e.Has("THROW IN")) return "takes a throw-in";
  if (e.Has("GOAL KICK")) return "takes a goal kick";
  if (e.Has("KICK OFF")) return "kicks off";
  if (e.Has("PENALTY")) return "takes a penalty";
  return "restarts play";
}

std::string RestartCaption(const Event& e) {
  // Tried in the same order as in RestartVerb, so an event with two of these tags gets a caption
  // and a text that agree.
  for (const char* tag : {"CORNER KICK", "FREE KICK", "THROW IN", "GOAL KICK", "KICK OFF", "PENALTY"})
    if (e.Has(tag)) return tag;
  return "RESTART";
}

// A team's place in the list is also its index in the score arrays, so the order settled by
// TeamsOf must not change afterwards.
struct Teams {
  std::vector<std::pair<std::string, std::string>> list;  // name, id: the home team first when named so

  std::size_t IndexOf(const Event& e) const {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (SameTeam(e.team, e.teamId, list[i].first, list[i].second)) return i;
    // Not reached for events of the list that TeamsOf was given, since each of them matched or
    // added an entry.
    return 0;
  }
  const std::string& Name(std::size_t i) const { return list[i].first; }
};

// Collects teams in order of first appearance and stops at a third. ReadMetricaGoal calls it after
// finding a goal, so there is at least one event and the result holds two teams.
Result<Teams> TeamsOf(const metrica::Events& events) {
  Teams teams;
  for (const Event& e : events.list) {
    bool known = false;
    for (const auto& [name, id] : teams.list) known = known || SameTeam(e.team, e.teamId, name, id);
    if (known) continue;
    if (teams.list.size() == 2)
      return Result<Teams>::Fail(events.fileName + ": line " + std::to_string(e.line) + ": a third team, \"" +
                                 e.team + "\" (a match has two)");
    teams.list.emplace_back(e.team, e.teamId);
  }
  // Keeps index 1 valid for names and scores when only one team has events.
  if (teams.list.size() == 1) teams.list.emplace_back("the opponents", "");
  if (teams.list.size() == 2 && teams.list[1].first == "Home") std::swap(teams.list[0], teams.list[1]);
  return teams;
}

// The first event of the scoring team's move that ended at the shot: back from it while the team keeps the
// ball, to the ball won or the restart that began it.
std::size_t MoveStart(const std::vector<Event>& events, std::size_t shot) {
  // For a recovery, a pass, an opponent's challenge, a pass and the shot, this ends at the
  // recovery. It moves only to events of the scoring team, and stays at the shot when nothing
  // before it belongs to the move.
  std::size_t first = shot;
  // Tests before it decrements, so the unsigned index runs from shot - 1 down to 0 without
  // wrapping.
  for (std::size_t i = shot; i-- > 0;) {
    const Event& e = events[i];
    if (e.period != events[shot].period) break;
    if (!SameTeam(e, events[shot])) {
      if (LeavesTheBall(e)) continue;
      break;  // the other team had the ball
    }
    // The team's own loss of the ball belongs to an earlier move, so it stops the walk before
    // first is moved to it.
    if (e.type == "BALL LOST" || e.type == "BALL OUT") break;
    // Set before the test below, so that the recovery or set piece is itself part of the move.
    first = i;
    if (e.type == "RECOVERY" || e.type == "SET PIECE") break;
  }
  return first;
}

}  // namespace

Result<GoalStory> ReadMetricaGoal(const MetricaSources& sources, int goalNumber, const PitchSize& pitch) {
  using R = Result<GoalStory>;
  auto read = metrica::ReadEvents(sources.events);
  if (!read) return R::Fail(read.error());
  const std::vector<Event>& events = read->list;
  const std::string& file = sources.events.name;
  auto where = [&](const Event& e) { return file + ": line " + std::to_string(e.line); };

  std::vector<std::size_t> goals;
  // Goals of a fifth period are left out, so they count neither in the goal numbering nor in the
  // score.
  for (std::size_t i = 0; i < events.size(); ++i)
    if (events[i].type == "SHOT" && events[i].Has("GOAL") && events[i].period <= 4) goals.push_back(i);
  if (goals.empty()) return R::Fail(file + ": the match has no goals (no SHOT whose Subtype holds GOAL)");
  if (goalNumber < 1 || goalNumber > static_cast<int>(goals.size()))
    return R::Fail(file + ": there is no goal " + std::to_string(goalNumber) + "; the match has " +
                   std::to_string(goals.size()) + (goals.size() == 1 ? " goal" : " goals") + " (1 to " +
                   std::to_string(goals.size()) + ")");
  auto teams = TeamsOf(*read);
  if (!teams) return R::Fail(teams.error());
  const std::size_t shotIndex = goals[static_cast<std::size_t>(goalNumber - 1)];
  const Event& shot = events[shotIndex];
  // Only the start is required; a missing end is replaced by the middle of the goal further down.
  if (!shot.start)
    return R::Fail(where(shot) + ": the goal's shot has no start position, so the move cannot be followed");
  if (shot.from.empty()) return R::Fail(where(shot) + ": the goal's shot names no player (From)");

  // Everything turned into the scoring team's attacking frame, in metres: it attacks the goal the shot went
  // toward. Facing +x with the published (0, 0) at the top-left, a team's left touchline is y = 0.
  const double L = pitch.length, W = pitch.width;
  // The end of the shot tells the side best; the start is used when there is no end. A shot from x
  // 0.12 to x 0.0 attacks the low end.
  const bool towardPlusX = (shot.end ? shot.end->x : shot.start->x) >= 0.5;
  auto toPitch = [&](Point p) {
    // Positions beyond the lines are pulled back onto the pitch. Attacking the low end turns both
    // axes, a half turn that keeps the team's left on its left: on 105 x 68, (0.1, 0.25) becomes
    // 94.5 along and 51 across.
    p.x = std::clamp(p.x, 0.0, 1.0);
    p.y = std::clamp(p.y, 0.0, 1.0);
    return towardPlusX ? PitchPoint{p.x * L, p.y * W} : PitchPoint{(1.0 - p.x) * L, (1.0 - p.y) * W};
  };
  auto metres = [](PitchPoint a, PitchPoint b) { return std::hypot(a.along - b.along, a.across - b.across); };
  const PitchPoint goalMouth{L, W / 2};

  GoalStory story;
  // Returns the vertex for a point. One within a centimetre of the last vertex reuses it, so a
  // pass that starts where the previous one ended adds no duplicate.
  auto push = [&](PitchPoint p) -> std::size_t {
    if (story.ballPath.empty() || metres(story.ballPath.back(), p) > 0.01) story.ballPath.push_back(p);
    return story.ballPath.size() - 1;
  };
  const std::size_t first = MoveStart(events, shotIndex);
  const std::string team = teams->Name(teams->IndexOf(shot));
  // The event pointer refers into the list held by read, which stays alive and unchanged for the
  // whole method.
  struct Pass {
    const Event* event;
    std::size_t vertex;
  };
  // Complete before assist and key point into it; adding a pass after that could move the elements
  // and leave them dangling.
  std::vector<Pass> passes;
  const Event* won = nullptr;
  std::size_t wonVertex = 0;
  for (std::size_t i = first; i < shotIndex; ++i) {
    const Event& e = events[i];
    if (!SameTeam(e, shot)) continue;
    const bool restart = e.type == "RECOVERY" || e.type == "SET PIECE";
    if (!restart && e.type != "PASS" && e.type != "SHOT") continue;
    if (!e.start) {
      // wonVertex stays 0, and as the path is still empty, that will be the first vertex pushed.
      if (i == first && restart) won = &e;  // a restart without a position: where its pass begins
      continue;
    }
    const std::size_t vertex = push(toPitch(*e.start));
    if (i == first && restart) {
      won = &e;
      wonVertex = vertex;
    }
    if (e.end && (e.type == "PASS" || e.type == "SHOT")) push(toPitch(*e.end));
    // Only passes with both a start and an end are kept, so the code below can read both without
    // testing them.
    if (e.type == "PASS" && e.end) passes.push_back({&e, vertex});
  }
  const PitchPoint shotAt = toPitch(*shot.start);
  const std::size_t shotVertex = push(shotAt);
  push(shot.end ? toPitch(*shot.end) : goalMouth);
  // A move of just the shot still passes, with the shot's start and end as its two vertices. A
  // path with one vertex, or under a metre in all, is refused.
  double travelled = 0.0;
  for (std::size_t k = 1; k < story.ballPath.size(); ++k)
    travelled += metres(story.ballPath[k - 1], story.ballPath[k]);
  if (story.ballPath.size() < 2 || travelled < 1.0)
    return R::Fail(where(shot) + ": the move cannot be followed: its ball travels " + Metres(travelled) +
                   " m");

  // The score as the goals came, for the texts and the final card.
  int score[2] = {0, 0};
  // Copied right after the chosen goal is counted, so it includes that goal. If the teams score in
  // the order first, second, first, goal 2 gives 1-1 here while score ends at 2-1.
  int scoreAtGoal[2] = {0, 0};
  std::string scorers;
  for (std::size_t n = 0; n < goals.size(); ++n) {
    const Event& g = events[goals[n]];
    ++score[teams->IndexOf(g)];
    if (static_cast<int>(n) == goalNumber - 1) std::copy(score, score + 2, scoreAtGoal);
    scorers += (n ? ", " : "") + MinuteOf(g) + "' " + g.from + " (" + teams->Name(teams->IndexOf(g)) + ")";
  }
  auto scoreText = [&](const int s[2]) {
    return teams->Name(0) + " " + std::to_string(s[0]) + "-" + std::to_string(s[1]) + " " + teams->Name(1);
  };

  // The moments.
  auto moment = [&](MomentKind kind, const Event& e, std::size_t vertex, const std::string& what,
                    std::string caption, const std::string& text) {
    // Each kind of stop is added at most once per goal, under its own wording, so the titles stay
    // unique even within one minute.
    story.moments.push_back({kind, vertex, MinuteOf(e) + "' " + what, MinuteOf(e) + "'", std::move(caption),
                             "Minute " + MinuteOf(e) + ": " + text});
  };
  const Pass* assist = nullptr;
  // Only the last pass can be the assist, and only if it went to the shooter. Otherwise assist
  // stays null and the goal gets neither that stop nor its distance.
  if (!passes.empty() &&
      metrica::SamePlayer(passes.back().event->to, passes.back().event->toId, shot.from, shot.fromId))
    assist = &passes.back();
  const Pass* key = nullptr;
  double bestGain = 15.0;  // metres toward goal that make a pass worth a stop
  for (const Pass& p : passes) {
    if (&p == assist || p.event == won) continue;
    // Counts only progress toward the goal, not the pass's length. Gains of 12, 22 and 18 m pick
    // the 22; an equal gain later on does not replace the earlier pass.
    const double gain = toPitch(*p.event->end).along - toPitch(*p.event->start).along;
    if (gain > bestGain) {
      bestGain = gain;
      key = &p;
    }
  }
  // The stops are added in path order, as GoalStory requires: the start of the move, the key pass,
  // the assist as the last pass, then the shot.
  if (won) {
    if (won->type == "RECOVERY")
      moment(MomentKind::BallWon, *won, wonVertex, "Ball won", "BALL WON",
             won->from + " wins the ball back for " + team + ".");
    else
      moment(MomentKind::BallWon, *won, wonVertex, "Restart", RestartCaption(*won),
             won->from + " " + RestartVerb(*won) + " for " + team + ".");
  }
  if (key) {
    const Event& e = *key->event;
    moment(MomentKind::KeyPass, e, key->vertex, "Key pass", "KEY PASS",
           e.from + " plays the ball forward" + (e.to.empty() ? "" : " to " + e.to) + ", " +
               Metres(metres(toPitch(*e.start), toPitch(*e.end))) + " metres.");
  }
  double assistLength = 0.0;
  if (assist) {
    const Event& e = *assist->event;
    assistLength = metres(toPitch(*e.start), toPitch(*e.end));
    const std::string kind = e.Has("CROSS") ? "a cross" : e.Has("HEAD") ? "a header" : "a pass";
    moment(MomentKind::Assist, e, assist->vertex, "Assist", "ASSIST",
           e.from + " sets up " + shot.from + " with " + kind + " of " + Metres(assistLength) + " metres.");
  }
  // Measured to the middle of the goal, even when the shot's end is known.
  const double shotDistance = metres(shotAt, goalMouth);
  moment(MomentKind::Shot, shot, shotVertex, "Goal", "GOAL",
         shot.from + " scores from " + Metres(shotDistance) + " metres" +
             (shot.Has("HEAD") ? " with a header" : "") + ". " + scoreText(scoreAtGoal) + ".");

  // The players: where the tracking has them at the shot, or where the move's events last put each.
  auto tracked = metrica::PlayersAtFrame(sources, shot.startFrame);
  if (!tracked) return R::Fail(tracked.error());
  // An empty list is not an error; the players are then placed from the events instead.
  if (!tracked->empty()) {
    // The shooter tells which of the tracking's teams scored; without a match, the names and ids do.
    std::string scoringTeam, scoringTeamId;
    bool found = false;
    for (const metrica::TrackedPlayer& p : *tracked)
      if (metrica::SamePlayer(p.name, p.id, shot.from, shot.fromId)) {
        scoringTeam = p.team;
        scoringTeamId = p.teamId;
        found = true;
      }
    // The key is true for the scoring side. The index is taken before the player is added, so the
    // current size is the place that player will get.
    std::map<bool, std::pair<double, std::size_t>> nearestOwnGoal;  // per side: distance, player
    bool keepersNamed = false;
    for (const metrica::TrackedPlayer& p : *tracked) {
      const bool scoring = found ? SameTeam(p.team, p.teamId, scoringTeam, scoringTeamId)
                                 : SameTeam(p.team, p.teamId, shot.team, shot.teamId);
      const PitchPoint at = toPitch(p.at);
      keepersNamed = keepersNamed || p.goalkeeper;
      // The scoring team defends the goal at 0 along, the other team the one the shot went toward.
      const double own = metres(at, scoring ? PitchPoint{0, W / 2} : goalMouth);
      auto [it, fresh] = nearestOwnGoal.emplace(scoring, std::make_pair(own, story.players.size()));
      if (!fresh && own < it->second.first) it->second = {own, story.players.size()};
      story.players.push_back(
          {p.name, p.number ? p.number : NumberInName(p.name), scoring, p.goalkeeper, at});
    }
    // A single goalkeeper marked in the tracking, on either side, turns this guess off for both.
    if (!keepersNamed)  // the one nearest each goal keeps it
      for (const auto& [side, nearest] : nearestOwnGoal) story.players[nearest.second].goalkeeper = true;
  } else {
    // Maps a name to its place in the list. A later event overwrites the player there, so each
    // ends where the move last had them; a receiver is put at the pass's end.
    std::map<std::string, std::size_t> seen;
    auto place = [&](const std::string& name, const Event& e, Point at) {
      if (name.empty()) return;
      StoryPlayer p{name, NumberInName(name), SameTeam(e, shot), false, toPitch(at)};
      auto [it, fresh] = seen.emplace(name, story.players.size());
      if (fresh)
        story.players.push_back(p);
      else
        story.players[it->second] = p;
    };
    // Includes the shot, so the shooter stands where it was taken, and opponents whose events fall
    // within the move are placed too.
    for (std::size_t i = first; i <= shotIndex; ++i) {
      const Event& e = events[i];
      if (e.start) place(e.from, e, *e.start);
      if (e.end && e.type == "PASS") place(e.to, e, *e.end);
    }
    if (story.players.empty()) return R::Fail(where(shot) + ": no player of the move has a position");
  }

  // Each label stands at the vertex where its shot or pass begins.
  story.distances.push_back({shotDistance, shotVertex});
  if (assist) story.distances.push_back({assistLength, assist->vertex});

  // Carries the score as it stood after this goal, while scoreLine and finalTitle below carry the
  // score after all the goals.
  story.headline = "goal " + std::to_string(goalNumber) + " of " + std::to_string(goals.size()) + ": " +
                   MinuteOf(shot) + "' " + shot.from + " for " + team + ", " +
                   std::to_string(scoreAtGoal[0]) + "-" + std::to_string(scoreAtGoal[1]);
  story.scoreLine = std::to_string(score[0]) + "-" + std::to_string(score[1]);
  story.cardCaption = teams->Name(0) + " - " + teams->Name(1);
  story.finalTitle = "Full time: " + scoreText(score);
  story.finalContent = "Goals: " + scorers + ". This walk followed goal " + std::to_string(goalNumber) +
                       " of " + std::to_string(goals.size()) + ", the " + std::to_string(scoreAtGoal[0]) +
                       "-" + std::to_string(scoreAtGoal[1]) + " in minute " + MinuteOf(shot) + ".";
  return story;
}

}  // namespace pw::importer
