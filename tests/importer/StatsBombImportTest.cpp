#include <gtest/gtest.h>

#include <sstream>

#include "content/Validate.h"
#include "coordinates/CoordinateFile.h"
#include "importer/Importer.h"
#include "importer/StatsBomb.h"
#include "platform/assets/Catalog.h"
#include "tests/importer/ImportSupport.h"

namespace pw::importer::test {
namespace {

const PitchSize kPitch;
const StageOptions kStage{"A12", kDefaultScale, kPitch};

// A published location (120 x 80, origin top-left) of the scoring team's own event, in authored field units.
AuthoredPoint Published(double x, double y) {
  return ToAuthored({x * kPitch.length / 120.0, y * kPitch.width / 80.0}, kStage);
}

Result<StagedMatch> LayOutGoal(int goal, GoalStory& story) {
  auto read = ReadGoal(StatsBombOptions("unused", goal));
  if (!read) return Result<StagedMatch>::Fail(read.error());
  story = std::move(*read);
  return LayOut(story, kStage);
}

TEST(StatsBombImport, ImportedGoalValidatesAndListsEveryKeyOfTheMatch) {
  Scratch scratch;
  auto report = ImportMatch(StatsBombOptions(scratch / "root"));
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->headline, "goal 1 of 3: 12' Kwabe for Harbour City, 1-0");
  EXPECT_EQ(report->hotspots, 4u);
  EXPECT_EQ(report->players, 7u);  // the scorer and the six of the freeze frame

  std::ostringstream problems;
  EXPECT_EQ(ValidateContent((scratch / "root").string(), problems), 0) << problems.str();
  auto catalog = Catalog::Parse(ReadText(scratch / "root" / "catalog.json"));
  ASSERT_TRUE(catalog) << catalog.error();
  auto carrying = [&](std::vector<std::string> keys, std::string_view type) {
    std::size_t n = 0;
    for (const CatalogAsset& a : catalog->Assets()) n += a.CarriesAll(keys) && a.type == type;
    return n;
  };
  EXPECT_EQ(carrying({"A12arrow"}, "ArrowsData"), 1u);
  EXPECT_EQ(carrying({"A12distance"}, "DistancesData"), 1u);
  EXPECT_EQ(carrying({"A12finalcard"}, "FinalCardData"), 1u);
  EXPECT_EQ(carrying({"hotspot", "A12"}, "HotspotData"), 4u);
  EXPECT_EQ(carrying({"player", "A12"}, "PlayerData"), 7u);
  EXPECT_EQ(carrying({"field"}, "Texture"), 0u);  // no field picture was asked for
  // Only the content root is left: no scratch folders beside it.
  EXPECT_EQ(scratch.Listing(), std::vector<std::string>{"root"});

  const std::string card = ReadText(scratch / "root" / "A12" / "finalcard.json");
  EXPECT_NE(card.find("Full time: Harbour City 2-1 Millbrook Athletic"), std::string::npos) << card;
  EXPECT_NE(card.find("39' Renzo Halvorsen (own goal, for Millbrook Athletic)"), std::string::npos) << card;
}

TEST(StatsBombImport, PathFollowsThePossessionToTheGoal) {
  GoalStory story;
  auto m = LayOutGoal(1, story);
  ASSERT_TRUE(m) << m.error();
  ExpectWalkable(*m);
  // From the ball recovery, through every pass and carry, to where the header went in.
  EXPECT_LT(Distance(m->path.front(), Published(22, 58)), 0.01);
  EXPECT_LT(Distance(m->path.back(), Published(120, 38.5)), 0.01);
  for (auto [x, y] : {std::pair{40.0, 70.0}, {56, 74}, {84, 73}, {104, 68}, {110, 42}})
    EXPECT_LT(DistanceToPolyline(Published(x, y), m->path), 0.1)
        << x << ", " << y;  // corners cut by resampling

  std::vector<std::string> titles;
  for (const StagedHotspot& h : m->hotspots) titles.push_back(h.moment->title);
  EXPECT_EQ(titles, (std::vector<std::string>{"12' Ball won", "12' Key pass", "12' Assist", "12' Goal"}));
  EXPECT_EQ(m->hotspots[2].moment->text,
            "Minute 12: Dario Vellacott sets up Kwabe with a cross of 23 metres.");
  // Each stop stands where its moment happened, as far as the start's and the final mark's clearances allow:
  // the shot's, 9 m out, stands on the last path point that keeps its trigger 1.1 from the final mark.
  EXPECT_LT(DistanceToPath(Published(56, 74), {m->hotspots[1].trigger}), 0.4);
  EXPECT_LT(DistanceToPath(Published(110, 42), {m->hotspots[3].trigger}), 0.5);
  ASSERT_LT(m->hotspots[3].pathIndex + 1, m->path.size());
  EXPECT_LT(Distance(m->path[m->hotspots[3].pathIndex + 1], m->path.back()), 1.1 + 0.1);

  ASSERT_EQ(m->labels.size(), 2u);
  EXPECT_DOUBLE_EQ(m->labels[0].metres, 8.9);   // the shot, to the middle of the goal
  EXPECT_DOUBLE_EQ(m->labels[1].metres, 22.7);  // the assist's cross
  ASSERT_EQ(m->players.size(), 7u);
  EXPECT_EQ(m->players[0].player->name, "Kwabe");  // the lineup's nickname
  // Where the freeze frame has them, unless that is on the path or beside a marker or a label (the keeper, by
  // the goal the path ends in): then off it, no farther than the crowd there makes it.
  EXPECT_LT(Distance(m->players[2].at, Published(101, 30)), 0.01);
  EXPECT_EQ(m->players[2].player->name, "Sami Rautenbach");
  EXPECT_LT(Distance(m->players[3].at, Published(118, 41)), 0.8);
  EXPECT_EQ(m->players[3].player->name, "Wendell Ashgrove");  // the keeper, named from the lineup
  EXPECT_TRUE(m->players[3].player->goalkeeper);
  EXPECT_FALSE(m->players[3].player->scoringTeam);
}

// The attack runs toward authored +z, that is field-space -z. Field space is left-handed with y up, so a
// walker facing -z has +x on the left and -x on the right. The attacker's right wing (published y toward 80)
// must come out on the walker's right: field-space x below 0.
TEST(StatsBombImport, AttackersRightIsTheWalkersRight) {
  GoalStory story;
  auto m = LayOutGoal(1, story);
  ASSERT_TRUE(m) << m.error();
  auto field = [](AuthoredPoint a) { return std::pair{a.x, -a.z}; };  // field-space (x, z)
  const auto [startX, startZ] = field(m->path.front());
  const auto [endX, endZ] = field(m->path.back());
  EXPECT_LT(endZ, startZ) << "the attack runs toward field-space -z";
  // Forward (fx, fz) in the left-handed frame has its right hand at (fz, -fx).
  const double fx = endX - startX, fz = endZ - startZ;
  const double rightX = fz, rightZ = -fx;
  const auto [wingX, wingZ] = field(Published(56, 74));  // the carry down the right touchline
  const double side = (wingX - startX) * rightX + (wingZ - startZ) * rightZ;
  EXPECT_GT(side, 0.0) << "the right wing came out on the walker's left: the pitch is mirrored";
  EXPECT_LT(wingX, -2.0);
  // And the goal is the one at the far end of the walk.
  EXPECT_NEAR(m->path.back().z, 5.25, 0.01);
}

TEST(StatsBombImport, GoalsAreNumberedInMatchTimeWithOwnGoals) {
  struct Case {
    int goal;
    const char* headline;
    std::size_t hotspots;
  };
  for (const Case& c : {Case{1, "goal 1 of 3: 12' Kwabe for Harbour City, 1-0", 4},
                        Case{2, "goal 2 of 3: 39' Renzo Halvorsen (own goal) for Millbrook Athletic, 1-1", 3},
                        Case{3, "goal 3 of 3: 78' Kwabe for Harbour City, 2-1", 1}}) {
    GoalStory story;
    auto m = LayOutGoal(c.goal, story);
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(story.headline, c.headline);
    EXPECT_EQ(m->hotspots.size(), c.hotspots) << c.goal;
    ExpectWalkable(*m);
  }
  // The own goal: Millbrook's move, in Millbrook's attacking frame, into the goal at the far end; the
  // defender's touch (published in Harbour City's frame at (5, 43)) turned round onto Millbrook's side.
  GoalStory story;
  auto own = LayOutGoal(2, story);
  ASSERT_TRUE(own) << own.error();
  EXPECT_LT(Distance(own->path.front(), Published(48, 22)), 0.01);
  EXPECT_LT(DistanceToPolyline(Published(120 - 5, 80 - 43), own->path), 0.05);
  EXPECT_LT(Distance(own->path.back(), Published(120, 40)), 0.01);
  EXPECT_EQ(own->hotspots.back().moment->title, "39' Own goal");
  // The penalty: a move of 11 m, too short for a stop clear of both the start and the final mark, so the walk
  // begins before the spot, straight back from the goal, and the shot's stop stands as near the spot as the
  // final mark allows.
  auto penalty = LayOutGoal(3, story);
  ASSERT_TRUE(penalty) << penalty.error();
  EXPECT_EQ(penalty->hotspots[0].moment->title, "78' Goal");
  const AuthoredPoint spot = Published(108, 40);
  EXPECT_LT(DistanceToPolyline(spot, penalty->path), 0.01);
  EXPECT_GT(Distance(penalty->path.front(), penalty->path.back()),
            Distance(spot, penalty->path.back()) + 0.5);
  EXPECT_LT(Distance(penalty->path.front(), penalty->path.back()), 2.1);
  EXPECT_LT(DistanceToPath(spot, {penalty->hotspots[0].trigger}), 0.25);
  ASSERT_EQ(penalty->notes.size(), 1u);
  EXPECT_NE(penalty->notes[0].find("the walk begins 10 m before the move"), std::string::npos)
      << penalty->notes[0];
}

TEST(StatsBombImport, CoordinateFileHoldsTheSameGoal) {
  Scratch scratch;
  ImportOptions o = StatsBombOptions(scratch / "root");
  o.coordinatesFile = (scratch / "goal.json").string();
  ASSERT_TRUE(ImportMatch(o));
  auto root = ReadCoordinateFile(ReadText(scratch / "goal.json"), "goal.json");
  ASSERT_TRUE(root) << root.error();
  ASSERT_GE(root->arrow_coordinates.size(), 100u);
  GoalStory story;
  auto m = LayOutGoal(1, story);
  ASSERT_TRUE(m);
  EXPECT_NEAR(root->arrow_coordinates.front().x, m->path.front().x, 1e-3);
  EXPECT_NEAR(root->arrow_coordinates.back().z, m->path.back().z, 1e-3);
  ASSERT_EQ(root->hotspotasset.size(), 4u);
  EXPECT_EQ(root->hotspotasset[3].title, "12' Goal");
  EXPECT_EQ(root->hotspotasset[3].GetAudioResName(), "A12-hotspot-4");
  std::size_t frames = 0, labelled = 0;
  for (std::size_t i = 0; i < root->image_coordinates.size(); ++i) {
    frames += root->image_coordinates[i].IsPlayerData();
    labelled += root->image_coordinates[i].IsDistanceInfo() && i + 1 < root->image_coordinates.size();
  }
  EXPECT_EQ(frames, 7u);
  EXPECT_EQ(labelled, 2u);
}

// One broken thing per case: the error names the file, the event and the fault, and nothing is left behind.
TEST(StatsBombImport, BadInputIsRefusedWithAClearErrorAndNothingWritten) {
  const std::string events = ReadText(Fixture("statsbomb-events.json"));
  const std::string lineups = ReadText(Fixture("statsbomb-lineups.json"));
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  // The key pass's line (index 13), the goal's shot (index 18).
  const std::string keyPass = "\"index\": 13, ";
  struct Case {
    const char* what;
    std::string events;
    std::string lineups;
    int goal;
    std::vector<std::string> expected;  // fragments of the message
  };
  const std::vector<Case> cases = {
      {"malformed JSON", events.substr(0, events.size() / 2), lineups, 1, {"events.json: not valid JSON"}},
      {"a pass without location",
       replaced(events, "\"location\": [56, 74], \"pass\"", "\"pass\""),
       lineups,
       1,
       {"events.json: events[12] (index 13, Pass at 11:47)", "without \"location\""}},
      {"a goal that does not exist", events, lineups, 4, {"there is no goal 4; the match has 3 goals"}},
      {"a goal without possession",
       replaced(
           events,
           "\"index\": 18, \"period\": 1, \"timestamp\": \"00:11:54.000\", \"minute\": 11, \"second\": 54, "
           "\"type\": {\"id\": 0, \"name\": \"Shot\"}, \"possession\": 3, ",
           "\"index\": 18, \"period\": 1, \"timestamp\": \"00:11:54.000\", \"minute\": 11, \"second\": 54, "
           "\"type\": {\"id\": 0, \"name\": \"Shot\"}, "),
       lineups,
       1,
       {"events[17] (index 18, Shot at 11:54)", "no \"possession\"", "cannot be followed"}},
      {"an unknown player in the freeze frame",
       replaced(events, "\"id\": 2006, \"name\": \"Yannick", "\"id\": 9999, \"name\": \"Yannick"),
       lineups,
       1,
       {"shot.freeze_frame[4]: player id 9999 is not in", "statsbomb-lineups.json"}},
      {"absurd coordinates",
       replaced(events, "[84, 73]", "[840, 73]"),
       lineups,
       1,
       {"events[12] (index 13, Pass at 11:47): pass: \"end_location\" [840.00, 73.00] lies far outside the "
        "120 x 80 pitch"}},
      {"a location that is not numbers",
       replaced(events, "[104, 68]", "[\"104\", 68]"),
       lineups,
       1,
       {"location\" holds something other than numbers"}},
      {"an event without a type",
       replaced(events,
                keyPass + "\"period\": 1, \"timestamp\": \"00:11:47.000\", \"minute\": 11, \"second\": 47, "
                          "\"type\": {\"id\": 0, \"name\": \"Pass\"}, ",
                keyPass + "\"period\": 1, \"timestamp\": \"00:11:47.000\", \"minute\": 11, \"second\": 47, "),
       lineups,
       1,
       {"events[12] (index 13", "\"type\" is missing"}},
      {"lineups of one team",
       events,
       "[{\"team_id\": 101, \"team_name\": \"Harbour City\", \"lineup\": []}]",
       1,
       {"statsbomb-lineups.json: expected two teams, found 1"}},
      {"events that are not an array",
       "{\"events\": []}",
       lineups,
       1,
       {"events.json: the top level is not an array"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    WriteText(scratch / "events.json", c.events);
    WriteText(scratch / "statsbomb-lineups.json", c.lineups);
    ImportOptions o = StatsBombOptions(scratch / "root", c.goal);
    o.sources = {(scratch / "events.json").string(), (scratch / "statsbomb-lineups.json").string()};
    o.coordinatesFile = (scratch / "goal.json").string();
    auto report = ImportMatch(o);
    ASSERT_FALSE(report);
    for (const std::string& fragment : c.expected)
      EXPECT_NE(report.error().find(fragment), std::string::npos) << report.error();
    EXPECT_EQ(scratch.Listing(), (std::vector<std::string>{"events.json", "statsbomb-lineups.json"}));
  }
  // A single file, and files in either order.
  ImportOptions one = StatsBombOptions("unused");
  one.sources.pop_back();
  EXPECT_NE(ReadGoal(one).error().find("give two files"), std::string::npos);
  ImportOptions swapped = StatsBombOptions("unused");
  std::swap(swapped.sources[0], swapped.sources[1]);
  EXPECT_TRUE(ReadGoal(swapped));
}

TEST(StatsBombImport, AnOccupiedRootIsKeptUnlessReplaced) {
  Scratch scratch;
  fs::create_directories(scratch / "root" / "drafts");
  WriteText(scratch / "root" / "notes.txt", "mine");
  WriteText(scratch / "root" / "drafts" / "goal.txt", "a draft");
  fs::create_directories(scratch / "root" / "A12");
  WriteText(scratch / "root" / "A12" / "arrows.json", "an old arrow path");  // where the import writes
  WriteText(scratch / "root" / "A12" / "todo.txt", "beside the match");
  fs::permissions(scratch / "root", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  auto refused = ImportMatch(StatsBombOptions(scratch / "root"));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("exists and is not empty (give --force to import into it"),
            std::string::npos)
      << refused.error();
  EXPECT_EQ(ReadText(scratch / "root" / "notes.txt"), "mine");
  // --force replaces only what the import writes: the rest of the folder, and its mode, stay.
  ImportOptions o = StatsBombOptions(scratch / "root");
  o.replace = true;
  ASSERT_TRUE(ImportMatch(o));
  EXPECT_TRUE(fs::exists(scratch / "root" / "catalog.json"));
  EXPECT_EQ(ReadText(scratch / "root" / "notes.txt"), "mine");
  EXPECT_EQ(ReadText(scratch / "root" / "drafts" / "goal.txt"), "a draft");
  EXPECT_EQ(ReadText(scratch / "root" / "A12" / "todo.txt"), "beside the match");
  EXPECT_NE(ReadText(scratch / "root" / "A12" / "arrows.json"), "an old arrow path");
  EXPECT_EQ(fs::status(scratch / "root").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  std::ostringstream problems;
  EXPECT_EQ(ValidateContent((scratch / "root").string(), problems), 0) << problems.str();
  EXPECT_EQ(scratch.Listing(), std::vector<std::string>{"root"});
}

TEST(StatsBombImport, OptionsOutOfRangeAreRefused) {
  for (auto [id, scale] : {std::pair{"A 12", 0.1}, {"../x", 0.1}, {"", 0.1}, {"A12", 0.0}, {"A12", -1.0}}) {
    ImportOptions o = StatsBombOptions("unused");
    o.matchId = id;
    o.scale = scale;
    EXPECT_FALSE(ImportMatch(o)) << id << " " << scale;
  }
}

}  // namespace
}  // namespace pw::importer::test
