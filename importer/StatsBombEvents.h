#pragma once
// A StatsBomb match as it was read: its events, teams, lineup players and goals in match time. StatsBomb.cpp
// parses the two files into it; StatsBombStory.cpp builds a goal's story from it. Used inside the importer
// only.
#include <simdjson.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "importer/GoalStory.h"
#include "importer/StatsBomb.h"
#include "platform/core/Result.h"

namespace pw::importer::statsbomb {

namespace dom = simdjson::dom;

inline constexpr double kLength = 120.0;  // the published pitch, in its own units
inline constexpr double kWidth = 80.0;
// Locations a little off the pitch happen (a ball played out); beyond this they are not football.
inline constexpr double kTolerance = 10.0;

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

// The read match. Load parses both files (StatsBomb.cpp); Story builds one goal's story from what was read
// (StatsBombStory.cpp), reading the shot's freeze frame only then.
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
std::int64_t Order(const Event& e);
std::string Quote(std::string_view s);
// Metres rounded to whole ones, "12".
std::string Metres(double m);
// Two decimals, "0.35".
std::string Fixed2(double v);
// "name" of a nested {"id": …, "name": …} object, empty when absent.
std::string_view NameOf(dom::object obj, std::string_view key);
// "id" of a nested {"id": …, "name": …} object, -1 when absent or not a whole number.
std::int64_t IdOf(dom::object obj, std::string_view key);

}  // namespace pw::importer::statsbomb
