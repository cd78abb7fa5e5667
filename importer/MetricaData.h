#pragma once
// A Metrica match as it was read: its events and, when tracking is given, the players on the pitch at one
// frame. MetricaEvents.cpp reads the events (CSV or JSON), MetricaTracking.cpp the tracking (CSV or EPTS),
// Metrica.cpp builds a goal's story from them. Used inside the importer only.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "importer/Metrica.h"
#include "platform/core/Result.h"

namespace pw::importer::metrica {

// Positions a little off the pitch happen (a ball played out); beyond this they are not football.
inline constexpr double kTolerance = 0.1;  // of the pitch's length or width

// The published frame: fractions of the pitch, (0, 0) the top-left corner.
struct Point {
  double x = 0.0;
  double y = 0.0;
};

struct Event {
  std::size_t line = 0;           // where it starts in its file
  std::string team;               // "Home", "Away" or the team's name
  std::string teamId;             // empty when the file gives none
  std::string type;               // upper case: "PASS", "SHOT", "RECOVERY", "SET PIECE", ...
  std::vector<std::string> tags;  // the subtype's tags, upper case: "ON TARGET", "GOAL"
  int period = 0;
  long startFrame = 0;
  double startTime = 0.0;  // seconds
  std::optional<Point> start;
  std::optional<Point> end;
  std::string from, fromId;  // the player who made it
  std::string to, toId;      // who received it (a pass)

  bool Has(std::string_view tag) const;
};

struct Events {
  std::string fileName;
  std::vector<Event> list;  // in match order
};

// The events file, CSV or JSON (a text that starts with '{' or '[').
Result<Events> ReadEvents(const SourceFile& file);

// A tracked player on the pitch at a frame.
struct TrackedPlayer {
  std::string name;
  std::string id;      // empty when the tracking gives none
  std::string team;    // "Home", "Away" or the team's name
  std::string teamId;  // empty when the tracking gives none
  int number = 0;
  bool goalkeeper = false;  // when the tracking says so
  Point at;
};

// The players on the pitch at the frame: its line, or the last one before it.
Result<std::vector<TrackedPlayer>> PlayersAtFrame(const MetricaSources& sources, long frame);

// A position read from the file: within the tolerance of the pitch, or an error text.
std::optional<std::string> OutsideThePitch(double x, double y);

// "Player9" and "Player 9" are one player; ids decide where both sides have one.
bool SamePlayer(std::string_view nameA, std::string_view idA, std::string_view nameB, std::string_view idB);

}  // namespace pw::importer::metrica
