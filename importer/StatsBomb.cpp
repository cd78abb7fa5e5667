#include "importer/StatsBomb.h"

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

namespace pw::importer {
namespace {

namespace dom = simdjson::dom;

constexpr double kLength = 120.0;  // the published pitch, in its own units
constexpr double kWidth = 80.0;
// Locations a little off the pitch happen (a ball played out); beyond this they are not football.
constexpr double kTolerance = 10.0;

struct Location {
  double x = 0.0;
  double y = 0.0;
};

struct Event {
  std::size_t position = 0;  // in the array
  std::int64_t index = -1;   // the event's own "index"
  std::string_view id;
  int period = 0;
  int minute = 0;
  int second = 0;
  std::string_view type;
  std::int64_t possession = -1;
  std::int64_t possessionTeam = -1;
  std::int64_t team = -1;
  std::int64_t player = -1;
  std::string_view playerName;
  std::optional<Location> location;
  std::optional<Location> end;  // pass, carry or shot end_location
  // Pass
  std::string_view passType;
  std::string_view recipientName;
  std::int64_t recipient = -1;
  bool goalAssist = false;
  bool cross = false;
  bool throughBall = false;
  // Shot
  std::string_view shotOutcome;
  std::string_view shotType;
  std::string_view bodyPart;
  std::string_view keyPassId;
  double xg = -1.0;
  dom::array freezeFrame;
  bool hasFreezeFrame = false;
};

struct LineupPlayer {
  std::string name;
  int number = 0;
  std::int64_t team = -1;
};

struct Team {
  std::int64_t id = -1;
  std::string name;
};

struct Goal {
  std::size_t event = 0;  // into the events vector
  std::int64_t scoringTeam = -1;
  bool ownGoal = false;
};

class Reader {
 public:
  Result<void> Load(const std::vector<SourceFile>& files);
  Result<GoalStory> Story(int goalNumber, const PitchSize& pitch);
  GoalListing Listing() const;

 private:
  Result<void> LoadEvents(const SourceFile& file, dom::array events);
  Result<void> LoadLineups(const SourceFile& file, dom::array teams);
  Result<Event> ReadEvent(dom::element item, std::size_t position);
  Result<std::optional<Location>> ReadLocation(dom::object obj, std::string_view key,
                                               const std::string& where);

  std::string Where(const Event& e) const;
  std::string Minute(const Event& e) const { return std::to_string(e.minute + 1) + "'"; }
  std::string PlayerName(std::int64_t id, std::string_view fallback) const;
  std::string TeamName(std::int64_t id) const;
  std::int64_t OtherTeam(std::int64_t id) const { return id == _teams[0].id ? _teams[1].id : _teams[0].id; }

  std::string _eventsName;
  std::string _lineupsName;
  // The documents stay alive for the reader's lifetime: events keep views into them.
  dom::parser _parsers[2];
  std::vector<Event> _events;
  std::vector<Team> _teams;
  std::map<std::int64_t, LineupPlayer> _players;
  std::vector<Goal> _goals;  // in match time
};

// An event's place in the match: its own index, or its place in the file when it has none.
std::int64_t Order(const Event& e) {
  return e.index >= 0 ? e.index : static_cast<std::int64_t>(e.position);
}

std::string Quote(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

std::string Metres(double m) {
  return std::to_string(static_cast<long>(std::lround(m)));
}

std::string Fixed2(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// A JSON number of any kind as a double.
std::optional<double> Number(dom::element e) {
  switch (e.type()) {
    case dom::element_type::INT64:
      return static_cast<double>(e.get_int64().value_unsafe());
    case dom::element_type::UINT64:
      return static_cast<double>(e.get_uint64().value_unsafe());
    case dom::element_type::DOUBLE:
      return e.get_double().value_unsafe();
    default:
      return std::nullopt;
  }
}

std::optional<std::int64_t> Whole(dom::element e) {
  if (e.type() == dom::element_type::INT64) return e.get_int64().value_unsafe();
  if (e.type() == dom::element_type::UINT64 && e.get_uint64().value_unsafe() <= INT64_MAX)
    return static_cast<std::int64_t>(e.get_uint64().value_unsafe());
  return std::nullopt;
}

std::optional<dom::element> Field(dom::object obj, std::string_view key) {
  dom::element e;
  if (obj[key].get(e) != simdjson::SUCCESS || e.is_null()) return std::nullopt;
  return e;
}

// "name" of a nested {"id": …, "name": …} object, empty when absent.
std::string_view NameOf(dom::object obj, std::string_view key) {
  auto e = Field(obj, key);
  dom::object inner;
  std::string_view name;
  if (!e || e->get_object().get(inner) != simdjson::SUCCESS) return {};
  if (auto n = Field(inner, "name"); n && n->get_string().get(name) == simdjson::SUCCESS) return name;
  return {};
}

std::int64_t IdOf(dom::object obj, std::string_view key) {
  auto e = Field(obj, key);
  dom::object inner;
  if (!e || e->get_object().get(inner) != simdjson::SUCCESS) return -1;
  auto id = Field(inner, "id");
  if (!id) return -1;
  return Whole(*id).value_or(-1);
}

std::string JsonFault(const SourceFile& file, simdjson::error_code code) {
  return file.name + ": not valid JSON (" + simdjson::error_message(code) + ")";
}

Result<void> Reader::Load(const std::vector<SourceFile>& files) {
  if (files.size() != 2)
    return Result<void>::Fail("statsbomb: give two files, the match's events and its lineups (got " +
                              std::to_string(files.size()) + ")");
  // Parse both; the lineups are the array whose first element has a "lineup".
  std::optional<std::size_t> eventsAt, lineupsAt;
  dom::array arrays[2];
  for (std::size_t k = 0; k < 2; ++k) {
    dom::element root;
    if (auto code = _parsers[k].parse(files[k].text).get(root); code != simdjson::SUCCESS)
      return Result<void>::Fail(JsonFault(files[k], code));
    if (root.get_array().get(arrays[k]) != simdjson::SUCCESS)
      return Result<void>::Fail(files[k].name +
                                ": the top level is not an array (events and lineups are arrays)");
    dom::element first;
    dom::object firstObject;
    bool isLineups = arrays[k].at(0).get(first) == simdjson::SUCCESS &&
                     first.get_object().get(firstObject) == simdjson::SUCCESS && Field(firstObject, "lineup");
    (isLineups ? lineupsAt : eventsAt) = k;
  }
  if (!eventsAt || !lineupsAt)
    return Result<void>::Fail(files[0].name + ", " + files[1].name +
                              ": expected one events file and one lineups file (teams with a \"lineup\")");
  if (auto r = LoadLineups(files[*lineupsAt], arrays[*lineupsAt]); !r) return r;
  return LoadEvents(files[*eventsAt], arrays[*eventsAt]);
}

Result<void> Reader::LoadLineups(const SourceFile& file, dom::array teams) {
  _lineupsName = file.name;
  std::size_t t = 0;
  for (dom::element item : teams) {
    const std::string where = file.name + ": teams[" + std::to_string(t++) + "]";
    dom::object team;
    if (item.get_object().get(team) != simdjson::SUCCESS)
      return Result<void>::Fail(where + ": not an object");
    Team entry;
    auto id = Field(team, "team_id");
    auto name = Field(team, "team_name");
    std::string_view nameText;
    if (!id || !Whole(*id) || !name || name->get_string().get(nameText) != simdjson::SUCCESS)
      return Result<void>::Fail(where + ": needs a whole \"team_id\" and a text \"team_name\"");
    entry.id = *Whole(*id);
    entry.name = std::string(nameText);
    dom::array lineup;
    if (auto l = Field(team, "lineup"); !l || l->get_array().get(lineup) != simdjson::SUCCESS)
      return Result<void>::Fail(where + ": \"lineup\" is not an array");
    std::size_t p = 0;
    for (dom::element playerItem : lineup) {
      const std::string at = where + ".lineup[" + std::to_string(p++) + "]";
      dom::object player;
      if (playerItem.get_object().get(player) != simdjson::SUCCESS)
        return Result<void>::Fail(at + ": not an object");
      auto pid = Field(player, "player_id");
      std::string_view pname, nick;
      auto pn = Field(player, "player_name");
      if (!pid || !Whole(*pid) || !pn || pn->get_string().get(pname) != simdjson::SUCCESS)
        return Result<void>::Fail(at + ": needs a whole \"player_id\" and a text \"player_name\"");
      LineupPlayer lp;
      lp.team = entry.id;
      lp.name = std::string(pname);
      if (auto n = Field(player, "player_nickname");
          n && n->get_string().get(nick) == simdjson::SUCCESS && !nick.empty())
        lp.name = std::string(nick);
      if (auto j = Field(player, "jersey_number"); j && Whole(*j)) lp.number = static_cast<int>(*Whole(*j));
      _players[*Whole(*pid)] = std::move(lp);
    }
    _teams.push_back(std::move(entry));
  }
  if (_teams.size() != 2)
    return Result<void>::Fail(file.name + ": expected two teams, found " + std::to_string(_teams.size()));
  if (_teams[0].id == _teams[1].id)
    return Result<void>::Fail(file.name + ": both teams have the team_id " + std::to_string(_teams[0].id));
  return {};
}

std::string Reader::Where(const Event& e) const {
  std::string s = _eventsName + ": events[" + std::to_string(e.position) + "]";
  std::string inner;
  if (e.index >= 0) inner = "index " + std::to_string(e.index);
  if (!e.type.empty()) inner += (inner.empty() ? "" : ", ") + std::string(e.type);
  if (e.period > 0) {
    char clock[32];
    std::snprintf(clock, sizeof clock, "%02d:%02d", e.minute, e.second);
    inner += (inner.empty() ? "" : " at ") + std::string(clock);
  }
  return inner.empty() ? s : s + " (" + inner + ")";
}

Result<std::optional<Location>> Reader::ReadLocation(dom::object obj, std::string_view key,
                                                     const std::string& where) {
  using R = Result<std::optional<Location>>;
  auto e = Field(obj, key);
  if (!e) return std::optional<Location>{};
  dom::array a;
  if (e->get_array().get(a) != simdjson::SUCCESS || a.size() < 2)
    return R::Fail(where + ": " + Quote(key) + " is not an array [x, y]");
  auto x = Number(a.at(0).value_unsafe());
  auto y = Number(a.at(1).value_unsafe());
  if (!x || !y) return R::Fail(where + ": " + Quote(key) + " holds something other than numbers");
  if (*x < -kTolerance || *x > kLength + kTolerance || *y < -kTolerance || *y > kWidth + kTolerance)
    return R::Fail(where + ": " + Quote(key) + " [" + Fixed2(*x) + ", " + Fixed2(*y) +
                   "] lies far outside the 120 x 80 pitch");
  return std::optional<Location>(Location{*x, *y});
}

Result<Event> Reader::ReadEvent(dom::element item, std::size_t position) {
  Event e;
  e.position = position;
  dom::object obj;
  if (item.get_object().get(obj) != simdjson::SUCCESS)
    return Result<Event>::Fail(Where(e) + ": not an object");
  if (auto v = Field(obj, "index")) e.index = Whole(*v).value_or(-1);
  if (auto v = Field(obj, "id"); v && v->get_string().get(e.id) != simdjson::SUCCESS) e.id = {};
  e.type = NameOf(obj, "type");
  if (e.type.empty()) return Result<Event>::Fail(Where(e) + ": \"type\" is missing or has no \"name\"");
  auto integer = [&](std::string_view key, int& out) -> bool {
    auto v = Field(obj, key);
    if (!v) return true;
    auto w = Whole(*v);
    if (!w || *w < 0 || *w > 100000) return false;
    out = static_cast<int>(*w);
    return true;
  };
  if (!integer("period", e.period) || !integer("minute", e.minute) || !integer("second", e.second))
    return Result<Event>::Fail(Where(e) + ": \"period\", \"minute\" and \"second\" must be whole numbers");
  if (auto v = Field(obj, "possession")) {
    auto w = Whole(*v);
    if (!w) return Result<Event>::Fail(Where(e) + ": \"possession\" is not a whole number");
    e.possession = *w;
  }
  e.possessionTeam = IdOf(obj, "possession_team");
  e.team = IdOf(obj, "team");
  e.player = IdOf(obj, "player");
  e.playerName = NameOf(obj, "player");
  const std::string where = Where(e);
  auto location = ReadLocation(obj, "location", where);
  if (!location) return Result<Event>::Fail(location.error());
  e.location = *location;
  auto detail = [&](std::string_view key) -> std::optional<dom::object> {
    auto v = Field(obj, key);
    dom::object d;
    if (!v || v->get_object().get(d) != simdjson::SUCCESS) return std::nullopt;
    return d;
  };
  if (auto pass = detail("pass")) {
    auto end = ReadLocation(*pass, "end_location", where + ": pass");
    if (!end) return Result<Event>::Fail(end.error());
    e.end = *end;
    e.passType = NameOf(*pass, "type");
    e.recipient = IdOf(*pass, "recipient");
    e.recipientName = NameOf(*pass, "recipient");
    bool flag = false;
    if (auto v = Field(*pass, "goal_assist"); v && v->get_bool().get(flag) == simdjson::SUCCESS)
      e.goalAssist = flag;
    if (auto v = Field(*pass, "cross"); v && v->get_bool().get(flag) == simdjson::SUCCESS) e.cross = flag;
    if (auto v = Field(*pass, "through_ball"); v && v->get_bool().get(flag) == simdjson::SUCCESS)
      e.throughBall = flag;
    if (NameOf(*pass, "technique") == "Through Ball") e.throughBall = true;
  }
  if (auto carry = detail("carry")) {
    auto end = ReadLocation(*carry, "end_location", where + ": carry");
    if (!end) return Result<Event>::Fail(end.error());
    e.end = *end;
  }
  if (auto shot = detail("shot")) {
    auto end = ReadLocation(*shot, "end_location", where + ": shot");
    if (!end) return Result<Event>::Fail(end.error());
    e.end = *end;
    e.shotOutcome = NameOf(*shot, "outcome");
    e.shotType = NameOf(*shot, "type");
    e.bodyPart = NameOf(*shot, "body_part");
    if (auto v = Field(*shot, "statsbomb_xg")) e.xg = Number(*v).value_or(-1.0);
    if (auto v = Field(*shot, "key_pass_id"); v && v->get_string().get(e.keyPassId) != simdjson::SUCCESS)
      e.keyPassId = {};
    if (auto v = Field(*shot, "freeze_frame")) {
      if (v->get_array().get(e.freezeFrame) != simdjson::SUCCESS)
        return Result<Event>::Fail(where + ": shot.freeze_frame is not an array");
      e.hasFreezeFrame = true;
    }
  }
  return e;
}

Result<void> Reader::LoadEvents(const SourceFile& file, dom::array events) {
  _eventsName = file.name;
  _events.reserve(events.size());
  std::size_t position = 0;
  for (dom::element item : events) {
    auto e = ReadEvent(item, position++);
    if (!e) return Result<void>::Fail(e.error());
    for (std::int64_t team : {e->team, e->possessionTeam})
      if (team >= 0 && team != _teams[0].id && team != _teams[1].id)
        return Result<void>::Fail(Where(*e) + ": team " + std::to_string(team) + " is not a team of " +
                                  _lineupsName);
    _events.push_back(std::move(*e));
  }
  // Goals in match time; a file is in that order already, but the order is not trusted.
  std::vector<std::size_t> order(_events.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Event& x = _events[a];
    const Event& y = _events[b];
    return std::make_tuple(x.period, x.minute, x.second, Order(x)) <
           std::make_tuple(y.period, y.minute, y.second, Order(y));
  });
  for (std::size_t i : order) {
    const Event& e = _events[i];
    if (e.period >= 5) continue;  // a penalty shoot-out decides a tie; its kicks are not goals of the match
    if (e.type == "Shot" && e.shotOutcome == "Goal") {
      if (e.team < 0) return Result<void>::Fail(Where(e) + ": a goal without a \"team\"");
      _goals.push_back({i, e.team, false});
    } else if (e.type == "Own Goal Against") {
      if (e.team < 0) return Result<void>::Fail(Where(e) + ": an own goal without a \"team\"");
      _goals.push_back({i, OtherTeam(e.team), true});
    }
  }
  return {};
}

std::string Reader::PlayerName(std::int64_t id, std::string_view fallback) const {
  if (auto it = _players.find(id); it != _players.end()) return it->second.name;
  return fallback.empty() ? "an unnamed player" : std::string(fallback);
}

std::string Reader::TeamName(std::int64_t id) const {
  for (const Team& t : _teams)
    if (t.id == id) return t.name;
  return "team " + std::to_string(id);
}

GoalListing Reader::Listing() const {
  GoalListing listing;
  listing.count = static_cast<int>(_goals.size());
  for (std::size_t n = 0; n < _goals.size(); ++n) {
    const Event& e = _events[_goals[n].event];
    listing.lines.push_back(std::to_string(n + 1) + ": " + Minute(e) + " " +
                            PlayerName(e.player, e.playerName) + (_goals[n].ownGoal ? " (own goal)" : "") +
                            " for " + TeamName(_goals[n].scoringTeam));
  }
  return listing;
}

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

Result<GoalStory> Reader::Story(int goalNumber, const PitchSize& pitch) {
  using R = Result<GoalStory>;
  if (_goals.empty()) return R::Fail(_eventsName + ": the match has no goals");
  if (goalNumber < 1 || goalNumber > static_cast<int>(_goals.size()))
    return R::Fail(_eventsName + ": there is no goal " + std::to_string(goalNumber) + "; the match has " +
                   std::to_string(_goals.size()) + (_goals.size() == 1 ? " goal" : " goals") + " (1 to " +
                   std::to_string(_goals.size()) + ")");
  const Goal goal = _goals[static_cast<std::size_t>(goalNumber - 1)];
  const Event& goalEvent = _events[goal.event];
  const std::string scorer = PlayerName(goalEvent.player, goalEvent.playerName);
  if (goalEvent.possession < 0)
    return R::Fail(Where(goalEvent) +
                   ": the goal has no \"possession\", so the move that led to it cannot be followed");
  if (!goalEvent.location)
    return R::Fail(Where(goalEvent) + ": the goal has no \"location\", so the move cannot be followed");

  // Everything is turned into the scoring team's attacking frame, in metres.
  auto toPitch = [&](const Event& e, Location l) {
    const bool mirrored = e.team >= 0 && e.team != goal.scoringTeam;
    if (mirrored) l = {kLength - l.x, kWidth - l.y};
    return PitchPoint{std::clamp(l.x, 0.0, kLength) * pitch.length / kLength,
                      std::clamp(l.y, 0.0, kWidth) * pitch.width / kWidth};
  };
  auto metres = [](PitchPoint a, PitchPoint b) { return std::hypot(a.along - b.along, a.across - b.across); };
  const PitchPoint goalMouth{pitch.length, pitch.width / 2};

  // The possession's events up to the goal, in order of their index.
  std::vector<std::size_t> move;
  for (std::size_t i = 0; i < _events.size(); ++i)
    if (_events[i].possession == goalEvent.possession && i != goal.event &&
        std::make_tuple(_events[i].period, Order(_events[i])) <
            std::make_tuple(goalEvent.period, Order(goalEvent)))
      move.push_back(i);
  std::sort(move.begin(), move.end(), [&](std::size_t a, std::size_t b) {
    return std::make_tuple(_events[a].period, Order(_events[a])) <
           std::make_tuple(_events[b].period, Order(_events[b]));
  });
  const std::int64_t possessor = goalEvent.possessionTeam >= 0 ? goalEvent.possessionTeam : goal.scoringTeam;

  GoalStory story;
  auto push = [&](PitchPoint p) -> std::size_t {
    if (story.ballPath.empty() || metres(story.ballPath.back(), p) > 0.01) story.ballPath.push_back(p);
    return story.ballPath.size() - 1;
  };

  // The ball won: the possessing team's first event with a location, if it came before the shot.
  const Event* won = nullptr;
  std::size_t wonVertex = 0;
  for (std::size_t i : move)
    if (_events[i].team == possessor && _events[i].location) {
      won = &_events[i];
      wonVertex = push(toPitch(*won, *won->location));
      break;
    }
  struct Followed {
    const Event* event;
    std::size_t startVertex;
  };
  std::vector<Followed> passes;
  for (std::size_t i : move) {
    const Event& e = _events[i];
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
  push(goal.ownGoal ? goalMouth : toPitch(goalEvent, *goalEvent.end));
  double travelled = 0.0;
  for (std::size_t k = 1; k < story.ballPath.size(); ++k)
    travelled += metres(story.ballPath[k - 1], story.ballPath[k]);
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
        assist = f.event;
        assistVertex = f.startVertex;
      }
  const Event* key = nullptr;
  std::size_t keyVertex = 0;
  double bestGain = 15.0;  // metres toward goal that make a pass worth a stop
  for (const Followed& f : passes) {
    if (f.event == assist) break;
    if (f.event == won) continue;
    const double gain = toPitch(*f.event, *f.event->end).along - toPitch(*f.event, *f.event->location).along;
    if (gain > bestGain) {
      bestGain = gain;
      key = f.event;
      keyVertex = f.startVertex;
    }
  }
  auto moment = [&](MomentKind kind, const Event& e, std::size_t vertex, std::string what,
                    std::string caption, std::string text) {
    story.moments.push_back({kind, vertex, Minute(e) + " " + what, Minute(e), std::move(caption),
                             "Minute " + std::to_string(e.minute + 1) + ": " + std::move(text)});
  };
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
      shooterFrame.team = goal.scoringTeam;
      story.players.push_back(
          {p->name, p->number, p->team == goal.scoringTeam, keeper, toPitch(shooterFrame, **at)});
    }
  } else {
    std::map<std::int64_t, std::size_t> seen;
    std::vector<std::size_t> withGoal = move;
    withGoal.push_back(goal.event);
    for (std::size_t i : withGoal) {
      const Event& e = _events[i];
      if (e.player < 0 || !e.location) continue;
      const LineupPlayer* p = lineupPlayer(e.player);
      StoryPlayer sp{p ? p->name : PlayerName(e.player, e.playerName), p ? p->number : 0,
                     e.team == goal.scoringTeam, false, toPitch(e, *e.location)};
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
  story.scoreLine = std::to_string(score[0]) + "-" + std::to_string(score[1]);
  story.cardCaption = _teams[0].name + " - " + _teams[1].name;
  story.finalTitle = "Full time: " + scoreText(score);
  story.finalContent = "Goals: " + scorers + ". This walk followed goal " + std::to_string(goalNumber) +
                       " of " + std::to_string(_goals.size()) + ", " + (goalsSoFar ? "the " : "") +
                       std::to_string(scoreAtGoal[0]) + "-" + std::to_string(scoreAtGoal[1]) + " in minute " +
                       std::to_string(goalEvent.minute + 1) + ".";
  return story;
}

}  // namespace

Result<GoalStory> ReadStatsBombGoal(const std::vector<SourceFile>& files, int goal, const PitchSize& pitch) {
  Reader reader;
  if (auto r = reader.Load(files); !r) return Result<GoalStory>::Fail(r.error());
  return reader.Story(goal, pitch);
}

Result<GoalListing> ListStatsBombGoals(const std::vector<SourceFile>& files) {
  Reader reader;
  if (auto r = reader.Load(files); !r) return Result<GoalListing>::Fail(r.error());
  return reader.Listing();
}

}  // namespace pw::importer
