/*
 * Runs the Metrica import over three forms of the same match: an events CSV, the CSV with
 * tracking, and JSON events with EPTS tracking. A table row for each form supplies both the input
 * files and the results that differ between forms, and one helper turns a row into import options.
 * The first test reads goals into stories and checks their contents; the second runs a full import
 * and lays the story out as a walk. The last test bypasses the options and hands edited fixture
 * texts straight to the Metrica reader, so that it can check the exact start of each error.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "content/Validate.h"
#include "importer/Importer.h"
#include "tests/importer/ImportSupport.h"

namespace pw::importer::test {
namespace {

// The fixtures (make_metrica_fixtures.py): two goals of the home team ("Home" in the CSV files, "Team H" in
// JSON and EPTS). Goal 1 in the first half toward x = 1: ball won by Player4 at (0.35, 0.60), a key pass by
// Player6, a cross by Player8 and Player9's header from (0.88, 0.48). Goal 2 in the second half toward x = 0:
// Player6 wins the ball at (0.45, 0.70), passes to Player10, who scores from (0.20, 0.60); Player8 is off the
// pitch then.
struct Sources {
  // Shown by SCOPED_TRACE, so a failure inside a loop over the table tells which form it came
  // from.
  const char* name;
  const char* events;
  MetricaTracking tracking;
  // Order matters: home then away for CSV, data then metadata for EPTS. Empty when the events
  // stand alone.
  std::vector<const char*> trackingFiles;
  // Portraits expected at each goal. With tracking they are the 22 on the field, then 21 because
  // Player8 is off for goal 2; events alone place just 5 and 2.
  std::size_t playersAtGoal1, playersAtGoal2;
  const char* finalTitle;  // the JSON says nothing of home and away: its teams come in the order they appear
};
// The tests loop over this table, so a new row must hold for both goals. The last row's title is
// the same result the other way round: Team A comes first, so the home side's 2-0 reads 0-2.
const Sources kSources[] = {
    {"events CSV alone", "metrica-events.csv", MetricaTracking::None, {}, 5, 2, "Full time: Home 2-0 Away"},
    {"events and tracking CSV",
     "metrica-events.csv",
     MetricaTracking::Csv,
     {"metrica-home.csv", "metrica-away.csv"},
     22,
     21,
     "Full time: Home 2-0 Away"},
    {"events JSON and EPTS",
     "metrica-events.json",
     MetricaTracking::Epts,
     {"metrica-epts.txt", "metrica-epts-metadata.xml"},
     22,
     21,
     "Full time: Team A 0-2 Team H"},
};

// Builds the options for one row and one goal, counted from 1. The events file goes into sources
// and the tracking files into trackingSources, keeping the row's order.
ImportOptions MetricaOptions(const Sources& s, const fs::path& out, int goal) {
  ImportOptions o;
  o.format = SourceFormat::Metrica;
  o.sources = {Fixture(s.events)};
  o.metricaTracking = s.tracking;
  for (const char* f : s.trackingFiles) o.trackingSources.push_back(Fixture(f));
  o.goal = goal;
  o.matchId = "M1";
  o.outRoot = out.string();
  o.narrator = [](const std::string&) { return MakeChimeNarrator(); };
  return o;
}

// Finds a player by name with the spaces taken out, so "Player 9" and "Player9" both match
// "Player9". The result points into the story's own list, so it must not outlive the story; null
// means no such player.
const StoryPlayer* Named(const GoalStory& story, const std::string& squeezed) {
  for (const StoryPlayer& p : story.players) {
    std::string name;
    for (char c : p.name)
      if (c != ' ') name += c;
    if (name == squeezed) return &p;
  }
  return nullptr;
}

// Every form of the data tells the same two goals: the move from the ball won to the goal in the scoring
// team's frame (goal 2 turned half round), its four moments, and the players on the field at the shot.
TEST(MetricaImport, EveryFormTellsTheSameGoals) {
  for (const Sources& s : kSources) {
    SCOPED_TRACE(s.name);
    auto first = ReadGoal(MetricaOptions(s, "unused", 1));
    ASSERT_TRUE(first) << first.error();
    std::vector<MomentKind> kinds;
    for (const StoryMoment& m : first->moments) kinds.push_back(m.kind);
    // Compares the whole list, so order and count are fixed too. The checks below rely on it:
    // index 2 is the assist and the last moment is the shot.
    EXPECT_EQ(kinds, (std::vector<MomentKind>{MomentKind::BallWon, MomentKind::KeyPass, MomentKind::Assist,
                                              MomentKind::Shot}));
    // From (0.88, 0.48) the goal's middle is 0.12 * 105 = 12.6 m ahead and 0.02 * 68 = 1.36 m
    // aside, about 12.7 m, which is told as 13.
    EXPECT_NE(first->moments.back().text.find("scores from 13 metres with a header"), std::string::npos)
        << first->moments.back().text;
    EXPECT_NE(first->moments[2].text.find("with a cross of 30 metres"), std::string::npos)
        << first->moments[2].text;
    // 36.75 m along and 40.8 m across. The tight tolerance holds with tracking too: the path must
    // start at the event's own position.
    EXPECT_NEAR(first->ballPath.front().along, 0.35 * 105, 1e-6);
    EXPECT_NEAR(first->ballPath.front().across, 0.60 * 68, 1e-6);
    EXPECT_NEAR(first->ballPath.back().along, 105.0, 1e-6);
    ASSERT_EQ(first->distances.size(), 2u);
    EXPECT_EQ(first->players.size(), s.playersAtGoal1);
    const StoryPlayer* scorer = Named(*first, "Player9");
    ASSERT_NE(scorer, nullptr);
    EXPECT_TRUE(scorer->scoringTeam);
    EXPECT_EQ(scorer->number, 9);
    // 92.4 m. Events alone must give the shot's position exactly; with tracking the player may
    // stand up to 0.3 m from it.
    EXPECT_NEAR(scorer->at.along, 0.88 * 105, s.tracking == MetricaTracking::None ? 1e-6 : 0.3);

    auto second = ReadGoal(MetricaOptions(s, "unused", 2));
    ASSERT_TRUE(second) << second.error();
    // Toward x = 0: the published (0.45, 0.70) is 0.55 of the length from the goal the team defends, and 0.3
    // of the width from its left touchline.
    EXPECT_NEAR(second->ballPath.front().along, 0.55 * 105, 1e-6);
    // A half turn flips the width as well: 1 - 0.70 = 0.30, or 20.4 m. Flipping the length alone
    // would leave 47.6 m and mirror the pitch.
    EXPECT_NEAR(second->ballPath.front().across, 0.30 * 68, 1e-6);
    EXPECT_NEAR(second->ballPath.back().along, 105.0, 1e-6);
    EXPECT_EQ(second->players.size(), s.playersAtGoal2);
    EXPECT_EQ(Named(*second, "Player8"), nullptr) << "a player off the pitch has no portrait";
    EXPECT_NE(second->headline.find("54'"), std::string::npos) << second->headline;
    EXPECT_EQ(second->finalTitle, s.finalTitle);
    // The keeper checks need tracking: the events alone place just two players at this goal, so
    // the lookups below would find no pair of keepers.
    if (s.tracking == MetricaTracking::None) continue;
    // The keepers: each stands by the goal it defends.
    const StoryPlayer* homeKeeper = Named(*second, "Player1");
    const StoryPlayer* awayKeeper = Named(*second, "Player12");
    ASSERT_TRUE(homeKeeper && awayKeeper);
    EXPECT_TRUE(homeKeeper->goalkeeper && homeKeeper->scoringTeam);
    EXPECT_TRUE(awayKeeper->goalkeeper && !awayKeeper->scoringTeam);
    // Both positions are in the scoring team's frame, where it attacks toward 105 m: its own
    // keeper is near 0 and the opponent's near the far end.
    EXPECT_LT(homeKeeper->at.along, 10.0);
    EXPECT_GT(awayKeeper->at.along, 95.0);
  }
}

TEST(MetricaImport, ImportedGoalValidatesAndIsWalkable) {
  for (const Sources& s : kSources) {
    SCOPED_TRACE(s.name);
    Scratch scratch;
    const ImportOptions o = MetricaOptions(s, scratch / "root", 1);
    auto report = ImportMatch(o);
    ASSERT_TRUE(report) << report.error();
    std::ostringstream problems;
    EXPECT_EQ(ValidateContent((scratch / "root").string(), problems), 0) << problems.str();
    // Reads the goal again from the same options, as the walk is checked on a layout, not on the
    // written files. The match id, scale and pitch below come from those options too, so the
    // layout matches the import.
    auto story = ReadGoal(o);
    ASSERT_TRUE(story) << story.error();
    auto layout = LayOut(*story, StageOptions{o.matchId, o.scale, o.pitch});
    ASSERT_TRUE(layout) << layout.error();
    ExpectWalkable(*layout);
  }
}

// Changes the first occurrence only, in a copy, so the fixture text stays whole for the other
// cases. A missing pattern throws: otherwise a changed fixture would leave a case with nothing
// broken in it.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("the fixture holds no \"" + from + "\"");
  return text.replace(at, from.size(), to);
}

// A malformed line of any of the files is refused, naming the file and the line.
TEST(MetricaImport, MalformedLinesAreRefusedWithTheirFileAndLine) {
  const std::string events = ReadText(Fixture("metrica-events.csv"));
  const std::string home = ReadText(Fixture("metrica-home.csv"));
  const std::string away = ReadText(Fixture("metrica-away.csv"));
  const std::string json = ReadText(Fixture("metrica-events.json"));
  const std::string data = ReadText(Fixture("metrica-epts.txt"));
  const std::string metadata = ReadText(Fixture("metrica-epts-metadata.xml"));
  struct Case {
    const char* what;
    std::string events;
    MetricaTracking kind;
    std::vector<std::string> tracking;  // home, away or data, metadata
    // The start of the message, not all of it; the reader may add detail after it.
    std::string expected;
  };
  // Each case breaks one thing and leaves the other inputs whole. Dropping "Player6," from a pass,
  // for example, leaves 13 fields under a header of 14. Line numbers count from the top of the
  // file, header included, so an edit to a fixture can shift them.
  const Case cases[] = {
      {"a field missing",
       Replaced(events, "Player4,Player6,", "Player4,"),
       MetricaTracking::None,
       {},
       "events: line 7: 13 fields, the header has 14"},
      {"a frame that is no number",
       Replaced(events, "PASS,,1,2010,", "PASS,,1,soon,"),
       MetricaTracking::None,
       {},
       "events: line 7: Start Frame \"soon\" is not a number"},
      {"a position far off the pitch",
       Replaced(events, "Player4,,0.35000", "Player4,,3.5"),
       MetricaTracking::None,
       {},
       "events: line 6: the start position (3.5, 0.6) lies far outside the pitch"},
      {"a column missing",
       Replaced(events, ",End Y", ""),
       MetricaTracking::None,
       {},
       "events: line 1: the header lacks the column(s) End Y"},
      {"a JSON event without a period",
       Replaced(json, "\"period\": 1,", ""),
       MetricaTracking::None,
       {},
       "events: line 3: data[0]: the event has no \"period\""},
      {"a JSON position that is a text",
       Replaced(json, "\"x\": 0.35,", "\"x\": \"left\","),
       MetricaTracking::None,
       {},
       "events: line 135: data[4]: \"start\": \"x\" must be a number"},
      {"JSON of another shape", "[1, 2]", MetricaTracking::None, {}, "events: not a JSON object"},
      {"a tracking line cut short",
       events,
       MetricaTracking::Csv,
       {Replaced(home, "1,2149,85.96,", "1,2149,"), away},
       "home: line 6: 26 fields, the header has 27"},
      {"a tracking value that is no number",
       events,
       MetricaTracking::Csv,
       {home, Replaced(away, "1,2148,85.92,0.97800", "1,2148,85.92,far")},
       "away: line 5: Player12: \"far\" is not a number"},
      {"tracking that ends before the shot",
       events,
       MetricaTracking::Csv,
       {home.substr(0, home.find("1,2148")), away},
       "home: the last tracking line before the shot's frame 2150 is of frame 1"},
      {"an EPTS line with a player too few",
       json,
       MetricaTracking::Epts,
       {Replaced(data, "2149:0.03900,0.50000;", "2149:"), metadata},
       "data: line 3: 21 parts separated by \";\", the metadata's data format has 22"},
      {"EPTS metadata that is no XML",
       json,
       MetricaTracking::Epts,
       {data, Replaced(metadata, "</Teams>", "</Team>")},
       "metadata: line 14: not well-formed XML"},
      {"EPTS metadata with a DTD",
       json,
       MetricaTracking::Epts,
       {data, Replaced(metadata, "<main>", "<!DOCTYPE main [<!ENTITY a \"aa\">]><main>")},
       "metadata: line 2: a document type declaration"},
      {"an EPTS channel of no player",
       json,
       MetricaTracking::Epts,
       {data, Replaced(metadata, "playerId=\"P3\"", "playerId=\"P99\"")},
       "metadata: line 344: PlayerChannel \"player3_x\" names player \"P99\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The texts are passed in memory, each with a label in place of a path; the label is what the
    // error must open with.
    MetricaSources sources{{"events", c.events}, c.kind, {}};
    // Labels by position, matching the order of the case's tracking list, which therefore holds at
    // most two texts. With no tracking the list is empty and neither label is used.
    const char* names[2] = {c.kind == MetricaTracking::Epts ? "data" : "home",
                            c.kind == MetricaTracking::Epts ? "metadata" : "away"};
    for (std::size_t i = 0; i < c.tracking.size(); ++i) sources.tracking.push_back({names[i], c.tracking[i]});
    auto story = ReadMetricaGoal(sources, 1, PitchSize{});
    ASSERT_FALSE(story);
    // rfind from position 0 matches only at the very start, so a message that merely contains the
    // expected text further on fails.
    EXPECT_EQ(story.error().rfind(c.expected, 0), 0u) << story.error();
  }
  // The unbroken events with a goal number one past the last: here the whole message is compared,
  // including the range it offers.
  auto none = ReadMetricaGoal({{"events", events}, MetricaTracking::None, {}}, 3, PitchSize{});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "events: there is no goal 3; the match has 2 goals (1 to 2)");
}

}  // namespace
}  // namespace pw::importer::test
