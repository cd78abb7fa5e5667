// How long an import takes on a full match: a generated match in the StatsBomb layout, about 3500 events in
// 90 minutes with goals spread over it, written once to a scratch folder. The narration is a chime, so the
// figures are the import's own work (reading, layout, pictures, files) without speech synthesis.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/support/BenchMain.h"
#include "importer/Importer.h"

namespace {

namespace fs = std::filesystem;
using namespace pw::importer;

// Team ids double as the stem of player ids: id * 10 + shirt number, so home shirt 4 is 1014 and
// away shirt 9 is 2029.
constexpr int kHome = 101, kAway = 202;

std::string TeamJson(int team) {
  return "{\"id\": " + std::to_string(team) + ", \"name\": \"" +
         (team == kHome ? "Harbour City" : "Millbrook Athletic") + "\"}";
}

std::string PlayerJson(int id) {
  return "{\"id\": " + std::to_string(id) + ", \"name\": \"Player " + std::to_string(id) + "\"}";
}

std::string Loc(double x, double y) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "[%.1f, %.1f]", x, y);
  return buf;
}

// A match of possessions of 6 to 16 events each (passes, receipts, carries, pressures), every 30th ending
// in a goal with a freeze frame.
struct Match {
  std::string events;
  std::string lineups;
  int goals = 0;
  int count = 0;
};

// The generator's seed is fixed, so repeated runs of one build import the same text. Both
// documents are built as strings by hand; events and lineups agree only because they derive player
// ids by the same rule.
Match MakeMatch() {
  Match m;
  std::mt19937 rng(20250614);
  std::uniform_real_distribution<double> jitter(-12.0, 12.0);
  m.events = "[\n";
  int index = 0;
  double clock = 0.0;
  // Appends one event stamped with the current clock, then advances the clock, so the order of
  // calls is the order in time. The team acting and the team in possession are passed apart
  // because a pressure comes from the side without the ball.
  auto event = [&](const std::string& type, int team, int possessionTeam, int possession, int player,
                   const std::string& location, const std::string& extra) {
    ++index;
    // At clock 2701.5 this gives minute 45, second 1, and so period 2.
    const int minute = static_cast<int>(clock / 60.0), second = static_cast<int>(clock) % 60;
    if (index > 1) m.events += ",\n";
    m.events += "{\"id\": \"e" + std::to_string(index) + "\", \"index\": " + std::to_string(index) +
                ", \"period\": " + (minute < 45 ? "1" : "2") + ", \"minute\": " + std::to_string(minute) +
                ", \"second\": " + std::to_string(second) + ", \"type\": {\"id\": 0, \"name\": \"" + type +
                "\"}, \"possession\": " + std::to_string(possession) +
                ", \"possession_team\": " + TeamJson(possessionTeam) + ", \"team\": " + TeamJson(team) +
                ", \"player\": " + PlayerJson(player) + ", \"location\": " + location + extra + "}";
    clock += 1.5;
  };
  // The clock is tested only between possessions, so the last one runs past 90 minutes: 93
  // possessions leave 3594 events at 5391 s, and the 94th still adds its 42, for 3636.
  for (int possession = 1; clock < 90 * 60; ++possession) {
    const int team = possession % 2 ? kHome : kAway;
    const int other = team == kHome ? kAway : kHome;
    const int base = team * 10;
    // Possessions 30, 60 and 90 score. All are even, so every goal is the away side's.
    const bool goal = possession % 30 == 0;
    // Counts rounds of pass, receipt and carry, from 6 to 16, not single events. Possession 1 has
    // 7 rounds, which with 3 pressures, the recovery and the shot make 26 events.
    const int length = 6 + possession % 11;
    double x = 20 + possession % 30, y = 10 + possession % 60;
    event("Ball Recovery", team, team, possession, base + 4, Loc(x, y), "");
    for (int k = 0; k < length; ++k) {
      // A pass gains 2 to 14 in x before clamping, since the jitter of up to 12 is halved.
      const double nx = std::clamp(x + 8 + jitter(rng) * 0.5, 1.0, 105.0),
                   ny = std::clamp(y + jitter(rng), 1.0, 79.0);
      const int from = base + 1 + k % 10, to = base + 1 + (k + 3) % 10;
      event("Pass", team, team, possession, from, Loc(x, y),
            ", \"pass\": {\"end_location\": " + Loc(nx, ny) + ", \"recipient\": " + PlayerJson(to) + "}");
      event("Ball Receipt*", team, team, possession, to, Loc(nx, ny), "");
      // The presser's location is mirrored into its own direction of attack on the 120 x 80 pitch:
      // a receipt at (100, 30) is pressed from (20, 50).
      if (k % 3 == 0) event("Pressure", other, team, possession, other * 10 + 5, Loc(120 - nx, 80 - ny), "");
      const double cx = std::clamp(nx + 5, 1.0, 106.0), cy = std::clamp(ny + jitter(rng) * 0.3, 1.0, 79.0);
      event("Carry", team, team, possession, to, Loc(nx, ny),
            ", \"carry\": {\"end_location\": " + Loc(cx, cy) + "}");
      x = cx;
      y = cy;
    }
    // Eight players, attackers at even k and defenders at odd, so the goalkeeper at k = 1 is an
    // opponent. Their shirts are 1 to 8, which leaves out the shooter, shirt 9.
    std::string freeze = "[";
    for (int k = 0; k < 8; ++k)
      freeze += std::string(k ? ", " : "") + "{\"location\": " + Loc(100 + k, 30 + 2 * k) +
                ", \"player\": " + PlayerJson((k % 2 ? other : team) * 10 + 1 + k) +
                ", \"position\": {\"id\": 0, \"name\": \"" + (k == 1 ? "Goalkeeper" : "Center Back") +
                "\"}, \"teammate\": " + (k % 2 ? "false" : "true") + "}";
    freeze += "]";
    event("Shot", team, team, possession, base + 9, Loc(108, 38),
          ", \"shot\": {\"end_location\": [120, 39, 0.5], \"statsbomb_xg\": 0.2, \"outcome\": {\"id\": 0, "
          "\"name\": \"" +
              std::string(goal ? "Goal" : "Saved") + "\"}, \"freeze_frame\": " + freeze + "}");
    m.goals += goal;
  }
  m.events += "\n]\n";
  m.count = index;
  m.lineups = "[";
  for (int team : {kHome, kAway}) {
    m.lineups += std::string(team == kHome ? "" : ", ") + "{\"team_id\": " + std::to_string(team) +
                 ", \"team_name\": \"" + (team == kHome ? "Harbour City" : "Millbrook Athletic") +
                 "\", \"lineup\": [";
    // Shirts 1 to 11 cover every player id the events use, the highest being shirt 10.
    for (int k = 1; k <= 11; ++k)
      m.lineups += std::string(k > 1 ? ", " : "") + "{\"player_id\": " + std::to_string(team * 10 + k) +
                   ", \"player_name\": \"Player " + std::to_string(team * 10 + k) +
                   "\", \"jersey_number\": " + std::to_string(k) + "}";
    m.lineups += "]}";
  }
  m.lineups += "]\n";
  return m;
}

// Owns the scratch folder and the generated match. The match is made first, then written out, and
// the folder goes with the object.
struct Fixture {
  fs::path folder;
  Match match;
  Fixture() : match(MakeMatch()) {
    std::string pattern = (fs::temp_directory_path() / "pw-importer-bench-XXXXXX").string();
    // mkdtemp replaces the trailing X's in place, so it needs a writable buffer, not a literal.
    folder = mkdtemp(pattern.data());
    // The temporary stream closes at the end of the statement, so the file is complete before an
    // import reads it.
    std::ofstream(folder / "events.json") << match.events;
    std::ofstream(folder / "lineups.json") << match.lineups;
  }
  ~Fixture() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  ImportOptions Options(bool validate) const {
    ImportOptions o;
    o.sources = {(folder / "events.json").string(), (folder / "lineups.json").string()};
    // With 3 goals this is 3 / 2 = 1.
    o.goal = match.goals / 2;
    o.matchId = "B1";
    o.outRoot = (folder / "out").string();
    o.validate = validate;
    // Each iteration imports the same match id into the same output root.
    o.replace = true;
    o.narrator = [](const std::string&) { return MakeChimeNarrator(); };
    return o;
  }
};

// Built on the first call and kept until exit, so the benchmarks share one match and generating it
// stays outside the timed loops.
const Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_ReadGoal(benchmark::State& state) {
  const Fixture& f = Shared();
  const ImportOptions o = f.Options(false);
  for (auto _ : state) {
    auto story = ReadGoal(o);
    if (!story) state.SkipWithError(story.error().c_str());
    benchmark::DoNotOptimize(story);
  }
  state.counters["events"] = f.match.count;
  // Size of the events text alone, in millions of bytes; the lineups are not counted.
  state.counters["MB"] = static_cast<double>(f.match.events.size()) / 1e6;
}
BENCHMARK(BM_ReadGoal)->Unit(benchmark::kMillisecond);

void BM_ImportGoal(benchmark::State& state) {
  const Fixture& f = Shared();
  // The benchmark argument, 0 or 1, switches validation, so the two rows differ by its cost.
  const ImportOptions o = f.Options(state.range(0) != 0);
  for (auto _ : state) {
    auto report = ImportMatch(o);
    if (!report) state.SkipWithError(report.error().c_str());
  }
  state.counters["events"] = f.match.count;
}
BENCHMARK(BM_ImportGoal)->Arg(0)->Arg(1)->ArgName("validate")->Unit(benchmark::kMillisecond);

}  // namespace

PW_BENCHMARK_MAIN()
