// Building a goal's story from a read StatsBomb match: the ball's way through the possession that ended in
// the goal, the moments that matter, the players, the distances and the final card's texts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

#include "importer/StatsBombEvents.h"

namespace pw::importer::statsbomb {
namespace {

// Turns one chosen goal of a match into a GoalStory. Story checks the goal, collects the earlier
// events of its possession in order and pushes their points, turned into the scoring team's frame,
// onto a single ball path. Vertex numbers noted on the way later tie the moments and distances to
// that path, so the path has to be built first. The two free functions only choose wording, and
// data that cannot be followed ends in a failed Result, not a partial story.
std::string BallWonVerb(const Event& e) {
  if (e.type == "Ball Recovery") return "wins the ball back";
  if (e.type == "Interception") return "intercepts the ball";
  if (e.type == "Duel") return "wins the ball in a duel";
  if (e.type == "Goal Keeper") return "gathers the ball";
  if (e.type == "Clearance") return "clears the ball";
  if (e.type == "Pass") {
    if (e.passType == "Throw-in") return "takes a throw-in";
    if (e.passType == "Corner") return "takes a corner";
    if (e.passType == "Free Kick") return "takes a free kick";
    if (e.passType == "Goal Kick") return "takes a goal kick";
    if (e.passType == "Kick Off") return "kicks off";
    if (e.passType == "Interception") return "intercepts the ball";
    if (e.passType == "Recovery") return "wins the ball back";
    return "starts the move";
  }
  if (e.type == "Carry" || e.type == "Ball Receipt*") return "picks up the ball";
  return "starts the move";
}

// Each part starts with a space so that the caller can append it straight after "metres".
// Situation and body part add up, as in " from the penalty spot with the right foot"; when neither
// is recognised the result is empty and the sentence still reads.
std::string HowShot(const Event& e) {
  std::string how;
  if (e.shotType == "Penalty")
    how = " from the penalty spot";
  else if (e.shotType == "Free Kick")
    how = " from a free kick";
  if (e.bodyPart == "Head")
    how += " with a header";
  else if (e.bodyPart == "Left Foot")
    how += " with the left foot";
  else if (e.bodyPart == "Right Foot")
    how += " with the right foot";
  return how;
}

}  // namespace

Result<GoalStory> Reader::Story(int goalNumber, const PitchSize& pitch) {
  using R = Result<GoalStory>;
  if (_goals.empty()) return R::Fail(_eventsName + ": the match has no goals");
  // Goals are counted from 1, so this check must come before the subtraction and lookup below,
  // which would otherwise index outside _goals.
  if (goalNumber < 1 || goalNumber > static_cast<int>(_goals.size()))
    return R::Fail(_eventsName + ": there is no goal " + std::to_string(goalNumber) + "; the match has " +
                   std::to_string(_goals.size()) + (_goals.size() == 1 ? " goal" : " goals") + " (1 to " +
                   std::to_string(_goals.size()) + ")");
  const Goal goal = _goals[static_cast<std::size_t>(goalNumber - 1)];
  const Event& goalEvent = _events[goal.event];
  const std::string scorer = PlayerName(goalEvent.player, goalEvent.playerName);
  // The possession number is what selects the move's events below, so a negative one, standing for
  // a missing value, cannot be used as a key.
  if (goalEvent.possession < 0)
    return R::Fail(Where(goalEvent) +
                   ": the goal has no \"possession\", so the move that led to it cannot be followed");
  if (!goalEvent.location)
    return R::Fail(Where(goalEvent) + ": the goal has no \"location\", so the move cannot be followed");

  // Everything is turned into the scoring team's attacking frame, in metres.
  auto toPitch = [&](const Event& e, Location l) {
    // An event of the other team is given a half turn, while one without a team is left as it
    // stands. If kLength is 120 and kWidth 80, an opponent's (30, 20) becomes (90, 60), which is
    // (78.75, 51) on a pitch of 105 x 68 metres.
    const bool mirrored = e.team >= 0 && e.team != goal.scoringTeam;
    if (mirrored) l = {kLength - l.x, kWidth - l.y};
    // Clamping comes before scaling, so a location off the pitch lands on its edge and the path
    // stays within the pitch's metres.
    return PitchPoint{std::clamp(l.x, 0.0, kLength) * pitch.length / kLength,
                      std::clamp(l.y, 0.0, kWidth) * pitch.width / kWidth};
  };
  auto metres = [](PitchPoint a, PitchPoint b) { return std::hypot(a.along - b.along, a.across - b.across); };
  const PitchPoint goalMouth{pitch.length, pitch.width / 2};

  // The possession's events up to the goal, in order of their index.
  std::vector<std::size_t> move;
  // The comparison is strict, so events of the same possession that follow the goal, or tie with
  // it, stay out of the move.
  for (std::size_t i = 0; i < _events.size(); ++i)
    if (_events[i].possession == goalEvent.possession && i != goal.event &&
        std::make_tuple(_events[i].period, Order(_events[i])) <
            std::make_tuple(goalEvent.period, Order(goalEvent)))
      move.push_back(i);
  std::sort(move.begin(), move.end(), [&](std::size_t a, std::size_t b) {
    return std::make_tuple(_events[a].period, Order(_events[a])) <
           std::make_tuple(_events[b].period, Order(_events[b]));
  });
  // This may differ from the scoring team, for instance when a side in possession puts the ball
  // into its own net. Only the possessor's events supply the won ball, the passes and the carries.
  const std::int64_t possessor = goalEvent.possessionTeam >= 0 ? goalEvent.possessionTeam : goal.scoringTeam;

  GoalStory story;
  // Gives the vertex where the point ended up. A point within a centimetre of the last vertex
  // reuses it: after (10, 10), the point (10.005, 10) adds nothing and returns the same index. A
  // carry starting where a pass ended therefore shares its vertex.
  auto push = [&](PitchPoint p) -> std::size_t {
    if (story.ballPath.empty() || metres(story.ballPath.back(), p) > 0.01) story.ballPath.push_back(p);
    return story.ballPath.size() - 1;
  };

  // The ball won: the possessing team's first event with a location, if it came before the shot.
  const Event* won = nullptr;
  std::size_t wonVertex = 0;
  for (std::size_t i : move)
    if (_events[i].team == possessor && _events[i].location) {
      // The path is still empty here, so this point becomes vertex 0. If the event is also a pass
      // or carry, the loop below pushes the same point again and it merges.
      won = &_events[i];
      wonVertex = push(toPitch(*won, *won->location));
      break;
    }
  // Points into _events, so that container must not change while the story is being built.
  struct Followed {
    const Event* event;
    std::size_t startVertex;
  };
  std::vector<Followed> passes;
  for (std::size_t i : move) {
    const Event& e = _events[i];
    // Opponents' touches within the possession are left out, and the path runs straight across the
    // gap. A pass or carry lacking either end fails the whole story, since skipping it would hide
    // a part of the move.
    if (e.team != possessor || (e.type != "Pass" && e.type != "Carry")) continue;
    if (!e.location)
      return R::Fail(Where(e) + ": a " + std::string(e.type) +
                     " without \"location\"; the move cannot be followed");
    if (!e.end)
      return R::Fail(Where(e) + ": a " + std::string(e.type) +
                     " without an end_location; the move cannot be followed");
    const std::size_t start = push(toPitch(e, *e.location));
    push(toPitch(e, *e.end));
    if (e.type == "Pass") passes.push_back({&e, start});
  }
  const PitchPoint shotAt = toPitch(goalEvent, *goalEvent.location);
  const std::size_t shotVertex = push(shotAt);
  if (!goal.ownGoal && !goalEvent.end)
    return R::Fail(Where(goalEvent) + ": the goal's shot has no end_location");
  // An own goal needs no end location, as its path finishes in the middle of the goal. For other
  // goals the check just above guarantees that end can be read.
  push(goal.ownGoal ? goalMouth : toPitch(goalEvent, *goalEvent.end));
  double travelled = 0.0;
  for (std::size_t k = 1; k < story.ballPath.size(); ++k)
    travelled += metres(story.ballPath[k - 1], story.ballPath[k]);
  // Two vertices can still lie almost together, so the length is tested too: a path of 0.6 m is
  // refused.
  if (story.ballPath.size() < 2 || travelled < 1.0)
    return R::Fail(Where(goalEvent) + ": possession " + std::to_string(goalEvent.possession) +
                   " cannot be followed: its ball travels " + Fixed2(travelled) + " m");

  // The running score and every scorer, for the texts and the final card.
  int score[2] = {0, 0};
  int scoreAtGoal[2] = {0, 0};
  std::string scorers;
  for (std::size_t n = 0; n < _goals.size(); ++n) {
    const Goal& g = _goals[n];
    const Event& e = _events[g.event];
    ++score[g.scoringTeam == _teams[0].id ? 0 : 1];
    // Copied after the increment, so the score includes the goal being told. With goals for first,
    // second and first team, goal 2 gives 1-1 here while score goes on to 2-1.
    if (static_cast<int>(n) == goalNumber - 1) std::copy(score, score + 2, scoreAtGoal);
    scorers += (n ? ", " : "") + Minute(e) + " " + PlayerName(e.player, e.playerName) +
               (g.ownGoal ? " (own goal, for " : " (") + TeamName(g.scoringTeam) + ")";
  }
  auto scoreText = [&](const int s[2]) {
    return _teams[0].name + " " + std::to_string(s[0]) + "-" + std::to_string(s[1]) + " " + _teams[1].name;
  };
  const std::string team = TeamName(goal.scoringTeam);

  // The moments.
  const Event* assist = nullptr;
  std::size_t assistVertex = 0;
  if (!goal.ownGoal)
    for (const Followed& f : passes)
      if ((!goalEvent.keyPassId.empty() && f.event->id == goalEvent.keyPassId) || f.event->goalAssist) {
        // There is no break, so the last matching pass wins. An empty key pass id is never
        // compared, which keeps it from matching a pass that has no id.
        assist = f.event;
        assistVertex = f.startVertex;
      }
  const Event* key = nullptr;
  std::size_t keyVertex = 0;
  double bestGain = 15.0;  // metres toward goal that make a pass worth a stop
  for (const Followed& f : passes) {
    // Stopping at the assist keeps the key pass ahead of it, so the moments are added in the order
    // of the path.
    if (f.event == assist) break;
    // The won ball already has its own moment, so the same pass is not told twice.
    if (f.event == won) continue;
    const double gain = toPitch(*f.event, *f.event->end).along - toPitch(*f.event, *f.event->location).along;
    // The bar rises with each better pass, so the largest gain wins and the earlier of two equals
    // stays. Gains of 12, 18 and 25 metres pick the 25; the 12 alone would give no key pass.
    if (gain > bestGain) {
      bestGain = gain;
      key = f.event;
      keyVertex = f.startVertex;
    }
  }
  // Event minutes count from zero while the text uses the running minute, so an event at minute 0
  // reads "Minute 1".
  auto moment = [&](MomentKind kind, const Event& e, std::size_t vertex, const std::string& what,
                    std::string caption, std::string text) {
    story.moments.push_back({kind, vertex, Minute(e) + " " + what, Minute(e), std::move(caption),
                             "Minute " + std::to_string(e.minute + 1) + ": " + std::move(text)});
  };
  // An empty result means no recipient is known; the key pass then drops its "to" part and the
  // assist names the scorer.
  auto recipientOf = [&](const Event& e) {
    return e.recipient >= 0 || !e.recipientName.empty() ? PlayerName(e.recipient, e.recipientName)
                                                        : std::string();
  };
  if (won && won->type != "Shot")
    moment(MomentKind::BallWon, *won, wonVertex, "Ball won", "BALL WON",
           PlayerName(won->player, won->playerName) + " " + BallWonVerb(*won) + " for " +
               TeamName(possessor) + ".");
  if (key) {
    const std::string to = recipientOf(*key);
    // This is the pass's full straight length, unlike the gain above, which counts only progress
    // along the pitch.
    const double length = metres(toPitch(*key, *key->location), toPitch(*key, *key->end));
    moment(MomentKind::KeyPass, *key, keyVertex, "Key pass", "KEY PASS",
           PlayerName(key->player, key->playerName) + " plays the ball forward" +
               (to.empty() ? "" : " to " + to) + ", " + Metres(length) + " metres.");
  }
  double assistLength = 0.0;
  if (assist) {
    const std::string to = recipientOf(*assist);
    assistLength = metres(toPitch(*assist, *assist->location), toPitch(*assist, *assist->end));
    const std::string kind = assist->cross ? "a cross" : assist->throughBall ? "a through ball" : "a pass";
    moment(MomentKind::Assist, *assist, assistVertex, "Assist", "ASSIST",
           PlayerName(assist->player, assist->playerName) + " sets up " + (to.empty() ? scorer : to) +
               " with " + kind + " of " + Metres(assistLength) + " metres.");
  }
  const double shotDistance = metres(shotAt, goalMouth);
  if (goal.ownGoal) {
    moment(MomentKind::Shot, goalEvent, shotVertex, "Own goal", "OWN GOAL",
           scorer + " turns the ball into their own net. " + scoreText(scoreAtGoal) + ".");
  } else {
    // A negative value means that no expected goals were given; zero is a real value and is
    // printed.
    std::string xg =
        goalEvent.xg >= 0.0 ? ", a chance worth " + Fixed2(goalEvent.xg) + " expected goals" : "";
    moment(MomentKind::Shot, goalEvent, shotVertex, "Goal", "GOAL",
           scorer + " scores from " + Metres(shotDistance) + " metres" + HowShot(goalEvent) + xg + ". " +
               scoreText(scoreAtGoal) + ".");
  }

  // The players: where the freeze frame puts them, or, without one, where the move's players last had the
  // ball.
  auto lineupPlayer = [&](std::int64_t id) -> const LineupPlayer* {
    auto it = _players.find(id);
    return it == _players.end() ? nullptr : &it->second;
  };
  if (goalEvent.hasFreezeFrame) {
    // The scorer is added separately because a StatsBomb freeze frame lists the other players, not
    // the shooter.
    if (const LineupPlayer* p = lineupPlayer(goalEvent.player))
      story.players.push_back({p->name, p->number, true, false, shotAt});
    else
      return R::Fail(Where(goalEvent) + ": the scorer's player id " + std::to_string(goalEvent.player) +
                     " is not in " + _lineupsName);
    std::size_t k = 0;
    for (dom::element item : goalEvent.freezeFrame) {
      const std::string where = Where(goalEvent) + ": shot.freeze_frame[" + std::to_string(k++) + "]";
      dom::object entry;
      if (item.get_object().get(entry) != simdjson::SUCCESS) return R::Fail(where + ": not an object");
      // Two separate checks follow: the outer Result fails on a malformed location, while an empty
      // optional inside it means the field is absent.
      auto at = ReadLocation(entry, "location", where);
      if (!at) return R::Fail(at.error());
      if (!*at) return R::Fail(where + ": \"location\" is missing");
      const std::int64_t id = IdOf(entry, "player");
      if (id < 0) return R::Fail(where + ": \"player\" has no whole \"id\"");
      const LineupPlayer* p = lineupPlayer(id);
      if (!p) return R::Fail(where + ": player id " + std::to_string(id) + " is not in " + _lineupsName);
      const bool keeper = NameOf(entry, "position") == "Goalkeeper";
      // Freeze-frame locations are drawn in the shooter's frame, which is the scoring team's.
      Event shooterFrame;
      // With the scoring team set, toPitch skips the half turn for every entry, opponents
      // included.
      shooterFrame.team = goal.scoringTeam;
      story.players.push_back(
          {p->name, p->number, p->team == goal.scoringTeam, keeper, toPitch(shooterFrame, **at)});
    }
  } else {
    std::map<std::int64_t, std::size_t> seen;
    std::vector<std::size_t> withGoal = move;
    // The goal goes last so that the shot's position overrides any earlier one of the scorer.
    withGoal.push_back(goal.event);
    for (std::size_t i : withGoal) {
      const Event& e = _events[i];
      if (e.player < 0 || !e.location) continue;
      const LineupPlayer* p = lineupPlayer(e.player);
      // A player missing from the lineups is still shown, with the event's name and number 0, and
      // nobody is marked as keeper on this branch.
      StoryPlayer sp{p ? p->name : PlayerName(e.player, e.playerName), p ? p->number : 0,
                     e.team == goal.scoringTeam, false, toPitch(e, *e.location)};
      // A later event replaces the player's entry in place, so each player appears once, in order
      // of first involvement.
      if (auto it = seen.find(e.player); it != seen.end())
        story.players[it->second] = sp;
      else {
        seen[e.player] = story.players.size();
        story.players.push_back(sp);
      }
    }
  }

  story.distances.push_back({shotDistance, shotVertex});
  if (assist) story.distances.push_back({assistLength, assistVertex});

  const int goalsSoFar = scoreAtGoal[0] + scoreAtGoal[1];
  story.headline = "goal " + std::to_string(goalNumber) + " of " + std::to_string(_goals.size()) + ": " +
                   Minute(goalEvent) + " " + scorer + (goal.ownGoal ? " (own goal)" : "") + " for " + team +
                   ", " + std::to_string(scoreAtGoal[0]) + "-" + std::to_string(scoreAtGoal[1]);
  // The score line and title use the total over all the goals, while the headline uses the score
  // as it stood after this goal.
  story.scoreLine = std::to_string(score[0]) + "-" + std::to_string(score[1]);
  story.cardCaption = _teams[0].name + " - " + _teams[1].name;
  story.finalTitle = "Full time: " + scoreText(score);
  story.finalContent = "Goals: " + scorers + ". This walk followed goal " + std::to_string(goalNumber) +
                       " of " + std::to_string(_goals.size()) + ", " + (goalsSoFar ? "the " : "") +
                       std::to_string(scoreAtGoal[0]) + "-" + std::to_string(scoreAtGoal[1]) + " in minute " +
                       std::to_string(goalEvent.minute + 1) + ".";
  return story;
}

}  // namespace pw::importer::statsbomb
