/*
 * Turns the events and lineups of a match into checked events, two teams, a player table and a
 * goal list in match time, from which callers get one goal's story or a listing of the goals. Load
 * parses both texts and tells them apart, then reads the lineups before the events, because each
 * event's teams are checked against them. The events hold views into the reader's two parsers, so
 * they are usable only while that Reader lives. The first fault ends the load and travels up as a
 * failed Result, while many smaller gaps just leave a field at its default.
 */
#include "importer/StatsBomb.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

#include "importer/StatsBombEvents.h"
#include "platform/json/JsonFields.h"

// Parsing: the events and lineups files into a statsbomb::Reader, with every fault named by file and event.
namespace pw::importer::statsbomb {
namespace {

using json::Number;
using json::Whole;

// A member that is there and not null.
std::optional<dom::element> Field(dom::object obj, std::string_view key) {
  std::optional<dom::element> e = json::Member(obj, key);
  if (!e || e->is_null()) return std::nullopt;
  return e;
}

std::string JsonFault(const SourceFile& file, simdjson::error_code code) {
  return file.name + ": not valid JSON (" + simdjson::error_message(code) + ")";
}

}  // namespace

std::int64_t Order(const Event& e) {
  return e.index >= 0 ? e.index : static_cast<std::int64_t>(e.position);
}

std::string Quote(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

// lround rounds halves away from zero, so 12.5 gives "13" and 12.4 gives "12".
std::string Metres(double m) {
  return std::to_string(static_cast<long>(std::lround(m)));
}

std::string Fixed2(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// A missing member, a non-object and a name that is not text all give the same empty view. A name
// that is found points into the parsed document, so copy it if it must outlive the parser.
std::string_view NameOf(dom::object obj, std::string_view key) {
  auto e = Field(obj, key);
  dom::object inner;
  std::string_view name;
  if (!e || e->get_object().get(inner) != simdjson::SUCCESS) return {};
  if (auto n = Field(inner, "name"); n && n->get_string().get(name) == simdjson::SUCCESS) return name;
  return {};
}

// The -1 matches the default of the id fields in Event, so later code needs just one test, id < 0,
// for "not given".
std::int64_t IdOf(dom::object obj, std::string_view key) {
  auto e = Field(obj, key);
  dom::object inner;
  if (!e || e->get_object().get(inner) != simdjson::SUCCESS) return -1;
  auto id = Field(inner, "id");
  if (!id) return -1;
  return Whole(*id).value_or(-1);
}

// Call this once, on a fresh Reader: teams, events and goals are appended and never cleared, so a
// second load would find four teams and fail.
Result<void> Reader::Load(const std::vector<SourceFile>& files) {
  if (files.size() != 2)
    return Result<void>::Fail("statsbomb: give two files, the match's events and its lineups (got " +
                              std::to_string(files.size()) + ")");
  // Parse both; the lineups are the array whose first element has a "lineup".
  std::optional<std::size_t> eventsAt, lineupsAt;
  dom::array arrays[2];
  for (std::size_t k = 0; k < 2; ++k) {
    dom::element root;
    // Each file has its own parser because a simdjson parser reuses its buffers: parsing the
    // second text with the first parser would invalidate the first document, and the array handle
    // kept from it.
    if (auto code = _parsers[k].parse(files[k].text).get(root); code != simdjson::SUCCESS)
      return Result<void>::Fail(JsonFault(files[k], code));
    if (root.get_array().get(arrays[k]) != simdjson::SUCCESS)
      return Result<void>::Fail(files[k].name +
                                ": the top level is not an array (events and lineups are arrays)");
    dom::element first;
    dom::object firstObject;
    // An empty array has no first element and so counts as events. Two files of the same kind set
    // the same optional twice and leave the other empty, which the check after the loop reports.
    bool isLineups = arrays[k].at(0).get(first) == simdjson::SUCCESS &&
                     first.get_object().get(firstObject) == simdjson::SUCCESS && Field(firstObject, "lineup");
    (isLineups ? lineupsAt : eventsAt) = k;
  }
  if (!eventsAt || !lineupsAt)
    return Result<void>::Fail(files[0].name + ", " + files[1].name +
                              ": expected one events file and one lineups file (teams with a \"lineup\")");
  // The lineups must come first: LoadEvents indexes _teams[0] and _teams[1] without a check and
  // relies on the two-team test made here.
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
      // A non-empty nickname replaces the full name, so the lineup entry holds the name to be
      // shown. A missing, null or empty one leaves player_name in place.
      if (auto n = Field(player, "player_nickname");
          n && n->get_string().get(nick) == simdjson::SUCCESS && !nick.empty())
        lp.name = std::string(nick);
      if (auto j = Field(player, "jersey_number"); j && Whole(*j)) lp.number = static_cast<int>(*Whole(*j));
      // Players of both teams share one table keyed by id, so a repeated id keeps the entry read
      // last.
      _players[*Whole(*pid)] = std::move(lp);
    }
    _teams.push_back(std::move(entry));
  }
  if (_teams.size() != 2)
    return Result<void>::Fail(file.name + ": expected two teams, found " + std::to_string(_teams.size()));
  // OtherTeam tells the sides apart by comparing with the first team's id, so equal ids would make
  // it return the same team for both.
  if (_teams[0].id == _teams[1].id)
    return Result<void>::Fail(file.name + ": both teams have the team_id " + std::to_string(_teams[0].id));
  return {};
}

// Builds the place named in error messages from whatever has been read so far, so it also works on
// a half-filled event. With index 13, type Shot, period 1 and 22:41 at position 12, it gives
// "events.json: events[12] (index 13, Shot at 22:41)". A period of 0 leaves the clock out.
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

// There are three outcomes: an absent or null key succeeds with an empty optional, a good pair
// succeeds with a Location, and anything malformed fails. Callers must test the Result first and
// the optional second.
Result<std::optional<Location>> Reader::ReadLocation(dom::object obj, std::string_view key,
                                                     const std::string& where) {
  using R = Result<std::optional<Location>>;
  auto e = Field(obj, key);
  if (!e) return std::optional<Location>{};
  dom::array a;
  if (e->get_array().get(a) != simdjson::SUCCESS || a.size() < 2)
    return R::Fail(where + ": " + Quote(key) + " is not an array [x, y]");
  // The size test above guarantees both elements exist, which value_unsafe needs. Elements after
  // the second are ignored.
  auto x = Number(a.at(0).value_unsafe());
  auto y = Number(a.at(1).value_unsafe());
  if (!x || !y) return R::Fail(where + ": " + Quote(key) + " holds something other than numbers");
  // With a tolerance of 10, x may run from -10 to 130 and y from -10 to 90. A point at x = 125 is
  // kept as it stands, not clamped, so later code must cope with coordinates slightly off the
  // pitch.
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
  // A missing member leaves the default 0 and counts as success; only a present but unusable value
  // fails. The range test comes before the cast, so the value always fits an int.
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
  // Taken only now, when index, type and clock are filled in, so that the location and detail
  // errors below can name the event fully.
  const std::string where = Where(e);
  auto location = ReadLocation(obj, "location", where);
  if (!location) return Result<Event>::Fail(location.error());
  e.location = *location;
  // A detail that is absent or not an object is skipped, and the event then keeps its defaults for
  // those fields.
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
    // A through ball can be marked by its own flag or by the technique's name. Either is enough,
    // since this line only ever sets the field to true.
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
    // An xg of -1 means none was given, which keeps it distinct from a real value of 0.
    if (auto v = Field(*shot, "statsbomb_xg")) e.xg = Number(*v).value_or(-1.0);
    if (auto v = Field(*shot, "key_pass_id"); v && v->get_string().get(e.keyPassId) != simdjson::SUCCESS)
      e.keyPassId = {};
    // Only the array handle is stored here; its entries are not checked. hasFreezeFrame must be
    // tested before the handle is used, because a default one refers to no document.
    if (auto v = Field(*shot, "freeze_frame")) {
      if (v->get_array().get(e.freezeFrame) != simdjson::SUCCESS)
        return Result<Event>::Fail(where + ": shot.freeze_frame is not an array");
      e.hasFreezeFrame = true;
    }
  }
  return e;
}

Result<void> Reader::LoadEvents(const SourceFile& file, dom::array events) {
  // Set before any event is read, because Where puts this name into every message.
  _eventsName = file.name;
  _events.reserve(events.size());
  std::size_t position = 0;
  for (dom::element item : events) {
    auto e = ReadEvent(item, position++);
    if (!e) return Result<void>::Fail(e.error());
    // An id of -1 means the event names no team and is let through. Any other must be one of the
    // two teams, as OtherTeam would answer with the first team for an unknown id.
    for (std::int64_t team : {e->team, e->possessionTeam})
      if (team >= 0 && team != _teams[0].id && team != _teams[1].id)
        return Result<void>::Fail(Where(*e) + ": team " + std::to_string(team) + " is not a team of " +
                                  _lineupsName);
    _events.push_back(*e);
  }
  // Goals in match time; a file is in that order already, but the order is not trusted.
  std::vector<std::size_t> order(_events.size());
  // Indices are sorted instead of the events, so _events keeps its file order and each Goal can
  // refer to its event by position.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Event& x = _events[a];
    const Event& y = _events[b];
    // The period is compared before the clock because added time overlaps the next half: 47:10 in
    // period 1 must come before 46:05 in period 2. Order settles events within the same second.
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
      // The event carries the team that conceded, so the goal is credited to the other one.
      _goals.push_back({i, OtherTeam(e.team), true});
    }
  }
  return {};
}

// The lineup's name wins over the one in the event, so a nickname is used wherever the player is
// listed.
std::string Reader::PlayerName(std::int64_t id, std::string_view fallback) const {
  if (auto it = _players.find(id); it != _players.end()) return it->second.name;
  return fallback.empty() ? "an unnamed player" : std::string(fallback);
}

std::string Reader::TeamName(std::int64_t id) const {
  for (const Team& t : _teams)
    if (t.id == id) return t.name;
  return "team " + std::to_string(id);
}

// Goals are numbered from 1, matching the number a caller asks for. An own goal at minute 66 in
// second place reads "2: 67' Jane Doe (own goal) for Harbour City", where the team is the one that
// gained the goal, not the player's.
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

}  // namespace pw::importer::statsbomb

namespace pw::importer {

using statsbomb::Reader;

// The reader and its parsed documents end with this call, so whatever the story keeps must be its
// own copy, not a view into an event.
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
