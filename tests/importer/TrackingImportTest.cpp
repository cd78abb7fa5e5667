#include <gtest/gtest.h>

#include <sstream>

#include "content/Validate.h"
#include "importer/Importer.h"
#include "tests/importer/ImportSupport.h"

namespace pw::importer::test {
namespace {

// The fixture: percent units, y from the top touchline, 25 frames a second; "home" attacks toward x = 0 and
// scores at frame 120 after touches at frames 40, 75 and 105.
const char* kClip = "tracking-clip.csv";

Result<StagedMatch> LayOutClip(const ImportOptions& o, GoalStory& story) {
  auto read = ReadGoal(o);
  if (!read) return Result<StagedMatch>::Fail(read.error());
  story = std::move(*read);
  return LayOut(story, StageOptions{o.matchId, o.scale, o.pitch});
}

// The fixture with x and y rewritten by f (the columns X and Y are the last two).
std::string Rewritten(const std::string& csv,
                      const std::function<std::pair<double, double>(double, double)>& f) {
  std::istringstream in(csv);
  std::string line, out;
  std::getline(in, line);
  out += line + "\n";
  while (std::getline(in, line)) {
    const std::size_t yComma = line.rfind(',');
    const std::size_t xComma = line.rfind(',', yComma - 1);
    auto [x, y] =
        f(std::stod(line.substr(xComma + 1, yComma - xComma - 1)), std::stod(line.substr(yComma + 1)));
    out += line.substr(0, xComma) + "," + std::to_string(x) + "," + std::to_string(y) + "\n";
  }
  return out;
}

TEST(TrackingImport, ClipBecomesAWalkToTheGoalFrame) {
  Scratch scratch;
  ImportOptions o = TrackingOptionsFor(Fixture(kClip), scratch / "root");
  auto report = ImportMatch(o);
  ASSERT_TRUE(report) << report.error();
  std::ostringstream problems;
  EXPECT_EQ(ValidateContent((scratch / "root").string(), problems), 0) << problems.str();

  GoalStory story;
  auto m = LayOutClip(o, story);
  ASSERT_TRUE(m) << m.error();
  ExpectWalkable(*m);
  EXPECT_NE(story.headline.find("frame 120"), std::string::npos) << story.headline;
  // Home attacked -x, so the walk is turned half round: it ends on the goal line at authored z = +5.25.
  EXPECT_NEAR(m->path.back().z, 5.25, 1e-3);
  EXPECT_LT(m->path.front().z, 0.0);
  std::vector<std::string> titles;
  for (const StagedHotspot& h : m->hotspots) titles.push_back(h.moment->title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Touch at 1.6 s", "Touch at 3.0 s", "Shot at 4.2 s"}));
  EXPECT_NE(m->hotspots.back().moment->text.find("#9 (home) shoots from"), std::string::npos)
      << m->hotspots.back().moment->text;
  EXPECT_EQ(m->players.size(), 6u);  // every tracked player, where they stood at the goal frame
  EXPECT_EQ(story.finalTitle, "Goal for home");
  ASSERT_EQ(m->labels.size(), 2u);
}

// In the clip's picture (x to the right, y down from the top touchline) home runs to the left, so its right
// hand points up the picture, toward small y. The move starts at y = 70 %, low in the picture: on the
// attacker's left. The walker faces field-space -z with -x on the right, so the start must lie at x above 0.
TEST(TrackingImport, AttackersRightSurvivesTheHalfTurn) {
  GoalStory story;
  auto m = LayOutClip(TrackingOptionsFor(Fixture(kClip), "unused"), story);
  ASSERT_TRUE(m) << m.error();
  EXPECT_NEAR(m->path.front().x, (0.7 - 0.5) * 6.8, 1e-3);
  EXPECT_NEAR(m->path.front().z, (0.5 - 0.72) * 10.5, 1e-3);
}

TEST(TrackingImport, UnitsAndAxesGiveTheSameWalk) {
  const std::string csv = ReadText(Fixture(kClip));
  GoalStory reference;
  auto expected = LayOutClip(TrackingOptionsFor(Fixture(kClip), "unused"), reference);
  ASSERT_TRUE(expected) << expected.error();
  struct Case {
    const char* name;
    TrackingUnits units;
    TrackingYAxis axis;
    std::function<std::pair<double, double>(double, double)> f;
  };
  const std::vector<Case> cases = {
      {"unit", TrackingUnits::Unit, TrackingYAxis::Down,
       [](double x, double y) {
         return std::pair{x / 100, y / 100};
       }},
      {"metres", TrackingUnits::Metres, TrackingYAxis::Down,
       [](double x, double y) {
         return std::pair{x * 1.05, y * 0.68};
       }},
      {"centred, y up", TrackingUnits::Centred, TrackingYAxis::Up,
       [](double x, double y) {
         return std::pair{x * 1.05 - 52.5, 34 - y * 0.68};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    WriteText(scratch / "clip.csv", Rewritten(csv, c.f));
    ImportOptions o = TrackingOptionsFor(scratch / "clip.csv", "unused");
    o.tracking.units = c.units;
    o.tracking.yAxis = c.axis;
    GoalStory story;
    auto m = LayOutClip(o, story);
    ASSERT_TRUE(m) << m.error();
    ASSERT_EQ(m->path.size(), expected->path.size());
    for (std::size_t i = 0; i < m->path.size(); ++i)
      ASSERT_LT(Distance(m->path[i], expected->path[i]), 2e-3) << i;
    ASSERT_EQ(m->players.size(), expected->players.size());
    EXPECT_LT(Distance(m->players[0].at, expected->players[0].at), 2e-3);
  }
  // Percent data read as metres puts the ball nowhere near a goal.
  ImportOptions wrong = TrackingOptionsFor(Fixture(kClip), "unused");
  wrong.tracking.units = TrackingUnits::Unit;
  auto refused = ReadGoal(wrong);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("lies far outside the 105 x 68 m pitch in unit units"), std::string::npos)
      << refused.error();
}

// The fixture's move played again from frame 300 toward the other goal, by the other team's picture (x and y
// turned half round): goal 2's move starts where the ball is back on the pitch after goal 1, so it is timed
// from the restart and walks exactly as goal 1 does.
TEST(TrackingImport, TheSecondGoalOfAClipStartsAtTheRestart) {
  const std::string csv = ReadText(Fixture(kClip));
  std::string twice = csv;
  std::istringstream rows(Rewritten(csv, [](double x, double y) { return std::pair{100 - x, 100 - y}; }));
  std::string line;
  std::getline(rows, line);  // the header
  while (std::getline(rows, line))
    twice +=
        std::to_string(std::stol(line.substr(0, line.find(','))) + 300) + line.substr(line.find(',')) + "\n";
  Scratch scratch;
  WriteText(scratch / "clip.csv", twice);
  GoalStory first, second;
  ImportOptions o = TrackingOptionsFor(scratch / "clip.csv", "unused");
  auto one = LayOutClip(o, first);
  ASSERT_TRUE(one) << one.error();
  o.goal = 2;
  auto two = LayOutClip(o, second);
  ASSERT_TRUE(two) << two.error();
  EXPECT_NE(second.headline.find("goal 2 of 2: the ball crosses the line at frame 420 (4.8 s)"),
            std::string::npos)
      << second.headline;
  ASSERT_EQ(second.moments.size(), first.moments.size());
  for (std::size_t i = 0; i < first.moments.size(); ++i)
    EXPECT_EQ(second.moments[i].title, first.moments[i].title);
  ASSERT_EQ(two->path.size(), one->path.size());
  for (std::size_t i = 0; i < one->path.size(); ++i)
    EXPECT_LT(Distance(two->path[i], one->path[i]), 2e-3) << i;
  ImportOptions third = o;
  third.goal = 3;
  auto refused = ReadGoal(third);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("there is no goal 3; the clip holds 2 goals"), std::string::npos)
      << refused.error();
}

// The fixture's lines whose player column (the second) passes keep, the others rewritten by change.
std::string PlayerRows(const std::string& csv, const std::function<std::string(const std::string&)>& change) {
  std::istringstream in(csv);
  std::string line, out;
  std::getline(in, line);
  out += line + "\n";
  while (std::getline(in, line)) {
    const std::size_t a = line.find(',') + 1, b = line.find(',', a);
    const std::string player = line.substr(a, b - a);
    out += player == "0" ? line + "\n" : change(line);
  }
  return out;
}

// A goal as a tracking system gives it: every frame, with centimetres of jitter, #7 crossing for #9, who
// shoots past a sliding defender and a diving keeper, both within two metres of the ball's flight. Frame to
// frame, the jitter once read as touches near the goal, crediting a defender at 25 frames a second.
TEST(TrackingImport, TheScorerIsWhoPlayedTheBallAtAnyFrameRate) {
  const std::string csv = ReadText(Fixture("tracking-jittered-goal.csv"));
  // The same play at 12.5 frames a second: every other frame, numbered again.
  std::string halved;
  {
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    halved = line + "\n";
    while (std::getline(in, line))
      if (const long frame = std::stol(line.substr(0, line.find(','))); frame % 2 == 0)
        halved += std::to_string(frame / 2) + line.substr(line.find(',')) + "\n";
  }
  struct Case {
    const char* name;
    const std::string& csv;
    double fps;
  };
  for (const Case& c :
       {Case{"25 fps", csv, 25.0}, Case{"read as 20 fps", csv, 20.0}, Case{"read as 30 fps", csv, 30.0},
        Case{"every other frame, 12.5 fps", halved, 12.5}}) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    WriteText(scratch / "clip.csv", c.csv);
    ImportOptions o = TrackingOptionsFor(scratch / "clip.csv", "unused");
    o.tracking.framesPerSecond = c.fps;
    auto story = ReadGoal(o);
    ASSERT_TRUE(story) << story.error();
    EXPECT_NE(story->headline.find("shot by #9 (attack)"), std::string::npos) << story->headline;
    EXPECT_EQ(story->finalTitle, "Goal for attack");
    ASSERT_EQ(story->moments.size(), 2u);
    EXPECT_NE(story->moments[0].text.find("#7 (attack) plays the ball on"), std::string::npos)
        << story->moments[0].text;
    EXPECT_NE(story->moments[1].text.find("#9 (attack) shoots from"), std::string::npos)
        << story->moments[1].text;
  }
}

// A change of the ball's way with no player near it is no touch; when no player comes near any, the changes
// stand without a name and the card names no team.
TEST(TrackingImport, ATouchNeedsAPlayerNearTheBall) {
  const std::string csv = ReadText(Fixture(kClip));
  struct Case {
    const char* name;
    std::string csv;
    std::vector<std::string> titles;
    const char* shooter;
    const char* finalTitle;
  };
  const std::vector<Case> cases = {
      {"#7 untracked",
       PlayerRows(csv,
                  [](const std::string& line) {
                    return line.find(",7,") != std::string::npos ? std::string() : line + "\n";
                  }),
       {"Touch at 3.0 s", "Shot at 4.2 s"},
       "#9 (home) shoots",
       "Goal for home"},
      {"every player far from the ball",
       PlayerRows(csv,
                  [](const std::string& line) {
                    return line.substr(0, line.rfind(',', line.rfind(',') - 1)) + ",50.00,2.00\n";
                  }),
       {"Touch at 1.6 s", "Touch at 3.0 s", "Shot at 4.2 s"},
       "a player shoots",
       "The goal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    WriteText(scratch / "clip.csv", c.csv);
    auto story = ReadGoal(TrackingOptionsFor(scratch / "clip.csv", "unused"));
    ASSERT_TRUE(story) << story.error();
    std::vector<std::string> titles;
    for (const StoryMoment& m : story->moments) titles.push_back(m.title);
    EXPECT_EQ(titles, c.titles);
    EXPECT_NE(story->moments.back().text.find(c.shooter), std::string::npos) << story->moments.back().text;
    EXPECT_EQ(story->finalTitle, c.finalTitle);
  }
}

TEST(TrackingImport, BadInputIsRefusedNamingTheLine) {
  const std::string csv = ReadText(Fixture(kClip));
  auto cut = [&](const std::string& untilFrame) {  // the clip up to (not including) the rows of a frame
    return csv.substr(0, csv.find("\n" + untilFrame + ",") + 1);
  };
  struct Case {
    const char* what;
    std::string csv;
    int goal;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a missing column", "Frame,Player,X\n0,0,50\n", 1,
       "clip.csv: line 1: the header lacks the column(s) y (found: frame, player, x)"},
      {"a short row", "Frame,Player,Team,Number,X,Y\n0,0,,,72,70\n5,0,,\n", 1,
       "clip.csv: line 3: 4 fields, the header has 6"},
      {"a word for a number", "frame,player,x,y\n0,0,50,40\n1,0,fifty,40\n", 1,
       "clip.csv: line 3: x \"fifty\" is not a number"},
      {"an infinite coordinate", "frame,player,x,y\n0,0,50,40\n1,0,50,-inf\n", 1,
       "clip.csv: line 3: y \"-inf\" is not a finite number"},
      {"a coordinate beyond a float", "frame,player,x,y\n0,0,50,40\n1,0,1e39,40\n", 1,
       "clip.csv: line 3: position (1e39, 40) lies far outside"},
      {"an infinite frame", "frame,player,x,y\n0,0,50,40\ninf,0,50,40\n", 1,
       "clip.csv: line 3: frame \"inf\" is not a whole number"},
      {"an unclosed quote", "frame,player,name,x,y\n0,0,\"Ball,50,40\n", 1,
       "clip.csv: line 2: an unclosed quote"},
      {"absurd coordinates", "frame,player,x,y\n0,0,50,40\n1,0,450,40\n", 1,
       "clip.csv: line 3: position (450, 40) lies far outside"},
      {"no goal", cut("110"), 1, "clip.csv: the ball never crosses a goal line between the posts"},
      {"a second goal", csv, 2, "clip.csv: there is no goal 2; the clip holds 1 goal"},
      {"no ball", "frame,player,x,y\n0,7,50,40\n", 1,
       "clip.csv: the ball (player id \"0\") has 0 tracked rows"},
      {"the ball twice in a frame", "frame,player,x,y\n0,0,50,40\n0,0,51,40\n", 1,
       "clip.csv: line 3: a second row for the ball in frame 0"},
      {"an empty file", "", 1, "clip.csv: the file is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    WriteText(scratch / "clip.csv", c.csv);
    ImportOptions o = TrackingOptionsFor(scratch / "clip.csv", scratch / "root");
    o.goal = c.goal;
    auto report = ImportMatch(o);
    ASSERT_FALSE(report);
    EXPECT_NE(report.error().find(c.expected), std::string::npos) << report.error();
    EXPECT_EQ(scratch.Listing(), std::vector<std::string>{"clip.csv"});
  }
}

}  // namespace
}  // namespace pw::importer::test
