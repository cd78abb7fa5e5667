/*
 * Drives the built program from a shell, as a user would, and judges it by its exit codes, its log
 * text and the files it leaves. Most tests import a fixture into a root in a scratch folder, then
 * walk that root headless, often validating it in between; each step needs the one before, so a
 * failed step ends the test and prints its log. Exit code 0 means done, 1 refused input and 2
 * wrong usage. The last tests leave the program aside and call the narrator and the text helpers
 * directly.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "content/Readers.h"
#include "importer/Drawing.h"
#include "importer/Narration.h"
#include "importer/Staging.h"
#include "platform/media/Png.h"
#include "tests/importer/ImportSupport.h"

namespace pw::importer::test {
namespace {

// The arguments are pasted into a shell command unchanged, so callers put single quotes round each
// path, and a path must not hold a single quote itself. Standard output and errors both go to the
// log, which is overwritten on each run: read it before using the same name again. Returns the
// exit code, or -1 when the shell did not end normally.
int RunPitchwalk(const std::string& args, const fs::path& log) {
  const std::string command =
      std::string("'") + PITCHWALK_BINARY + "' " + args + " >'" + log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program imports the fixture goal with real speech, validates it, walks it headless to the final card,
// and draws its map: the move down Harbour City's right wing must show on the map's left half (the map is
// the field from above, x to the right and z up, and the attack runs down the picture, toward -z).
TEST(ImportEndToEnd, ImportedGoalIsWalkedToItsFinalCard) {
  Scratch scratch;
  const fs::path root = scratch / "root";
  const std::string sources =
      "'" + Fixture("statsbomb-events.json") + "' '" + Fixture("statsbomb-lineups.json") + "'";
  ASSERT_EQ(RunPitchwalk(
                "content import statsbomb " + sources + " --goal 1 --match A12 --out '" + root.string() + "'",
                scratch / "import.log"),
            0)
      << ReadText(scratch / "import.log");
  EXPECT_NE(ReadText(scratch / "import.log").find("4 hotspots, 7 players, 2 distance labels"),
            std::string::npos)
      << ReadText(scratch / "import.log");
  EXPECT_TRUE(fs::exists(root / "field" / "pitch.png"));
  ASSERT_EQ(RunPitchwalk("content validate '" + root.string() + "'", scratch / "validate.log"), 0)
      << ReadText(scratch / "validate.log");

  const fs::path pictures = scratch / "pictures";
  ASSERT_EQ(RunPitchwalk("run --content '" + root.string() +
                             "' 'pitchwalk://open?scene=kelo&match=A12' --seconds 300 "
                             "--pictures '" +
                             pictures.string() + "'",
                         scratch / "run.log"),
            0)
      << ReadText(scratch / "run.log");
  const std::string log = ReadText(scratch / "run.log");
  EXPECT_NE(log.find("the walk is complete"), std::string::npos) << log;
  std::size_t panels = 0;
  // Stepping at by one after each find keeps the search from meeting the same line again. The
  // program can log this line more than once for one hotspot, so the count is checked as a
  // minimum.
  for (std::size_t at = 0; (at = log.find("OnHotSpotEvent Show True", at)) != std::string::npos; ++at)
    ++panels;
  EXPECT_GE(panels, 4u) << "every hotspot's panel shows on the walk";

  const std::string map = ReadText(pictures / "field-map.png");
  auto image = DecodePngImage(std::span(reinterpret_cast<const std::uint8_t*>(map.data()), map.size()),
                              "field-map.png");
  ASSERT_TRUE(image) << image.error();
  // Rows are bottom-up. The pitch is the grass-green box (found along the middle row and a column near its
  // left edge, clear of the legend's swatch); the path is drawn in yellow over it.
  auto at = [&](int x, int y) {
    // Four bytes to a pixel, with row 0 at the bottom, so a small y means low on the picture.
    return &image->rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image->width) +
                         static_cast<std::size_t>(x)) *
                        4];
  };
  auto grass = [&](int x, int y) {
    const std::uint8_t* p = at(x, y);
    // A channel may differ from the grass colour by up to 7 either way.
    return std::abs(p[0] - 46) < 8 && std::abs(p[1] - 120) < 8 && std::abs(p[2] - 61) < 8;
  };
  // The edges start crossed over, so if no grass is found left stays greater than right, the
  // column scan is skipped and the width check below fails, instead of the counts running over a
  // meaningless box.
  int left = image->width, right = 0, bottom = image->height, top = 0;
  for (int x = 0; x < image->width; ++x)
    if (grass(x, image->height / 2)) left = std::min(left, x), right = std::max(right, x);
  for (int y = 0; y < image->height && left < right; ++y)
    if (grass(left + 3, y)) bottom = std::min(bottom, y), top = std::max(top, y);
  ASSERT_GT(right - left, 100);
  // With grass from row 100 to row 500, quarter is row 200. The low count then takes the rows
  // below 200, where the attack ends, and the high count those above 450, the top eighth, which
  // the move must not touch.
  const int middle = (left + right) / 2, quarter = bottom + (top - bottom) / 4;
  int yellowLeft = 0, yellowRight = 0, yellowLow = 0, yellowHigh = 0;
  // Yellow is strong red and green with little blue. Grass, with its red near 46, does not pass,
  // so only what is drawn over the pitch is counted.
  for (int y = bottom; y <= top; ++y)
    for (int x = left; x <= right; ++x)
      if (const std::uint8_t* p = at(x, y); p[0] > 200 && p[1] > 160 && p[2] < 90) {
        (x < middle ? yellowLeft : yellowRight)++;
        if (y < quarter) ++yellowLow;
        if (y > top - (top - bottom) / 8) ++yellowHigh;
      }
  // Some yellow right of the middle is allowed, but less than a quarter of that on the left: 100
  // pixels on the left pass with 24 on the right and fail with 25.
  EXPECT_GT(yellowLeft, 4 * yellowRight)
      << "the right-wing move is drawn on the right of the map: a mirrored pitch";
  EXPECT_GT(yellowLow, 0) << "the move does not reach the goal at the bottom of the map";
  EXPECT_EQ(yellowHigh, 0) << "the move starts in the wrong half";
}

TEST(ImportEndToEnd, TrackingClipImportsFromTheCommandLine) {
  Scratch scratch;
  const fs::path root = scratch / "root";
  ASSERT_EQ(RunPitchwalk("content import tracking '" + Fixture("tracking-clip.csv") +
                             "' --match T1 --units percent --out '" + root.string() + "' --coordinates '" +
                             (scratch / "goal.json").string() + "'",
                         scratch / "import.log"),
            0)
      << ReadText(scratch / "import.log");
  // The coordinates file is asked for beside the root, not in it, so its presence is checked
  // separately from the imported match.
  EXPECT_TRUE(fs::exists(scratch / "goal.json"));
  EXPECT_EQ(RunPitchwalk(
                "run --content '" + root.string() + "' 'pitchwalk://open?scene=kelo&match=T1' --seconds 300",
                scratch / "run.log"),
            0)
      << ReadText(scratch / "run.log");
  // Usage errors and refused input.
  EXPECT_EQ(RunPitchwalk("content import csv x --match T1 --out '" + root.string() + "'", scratch / "x.log"),
            2);
  // This refusal depends on the import above having filled the root. The command is the right
  // form, so it must end with 1, not with the 2 of a usage error.
  EXPECT_EQ(RunPitchwalk("content import tracking '" + Fixture("tracking-clip.csv") + "' --match T1 --out '" +
                             root.string() + "'",
                         scratch / "x.log"),
            1);  // the root holds the first import
  EXPECT_NE(ReadText(scratch / "x.log").find("give --force"), std::string::npos);
}

// Metrica's open format from the command line: events with the teams' tracking CSV, and events JSON with
// EPTS tracking, each spoken, validated and walked to its final card.
TEST(ImportEndToEnd, MetricaImportsFromTheCommandLineAndWalks) {
  Scratch scratch;
  const std::string events = "'" + Fixture("metrica-events.csv") + "'";
  const std::string csv =
      " --tracking '" + Fixture("metrica-home.csv") + "' '" + Fixture("metrica-away.csv") + "'";
  const std::string epts =
      " --epts '" + Fixture("metrica-epts.txt") + "' '" + Fixture("metrica-epts-metadata.xml") + "'";
  struct Import {
    const char* match;
    std::string args;
  };
  // Each entry pairs one form of events with one form of tracking, CSV with CSV and JSON with
  // EPTS, and picks a different goal, so both readers are taken through the whole path.
  const Import imports[] = {{"MC", events + csv + " --goal 1"},
                            {"ME", "'" + Fixture("metrica-events.json") + "'" + epts + " --goal 2"}};
  for (const Import& i : imports) {
    SCOPED_TRACE(i.match);
    // Each match gets a root of its own: the second import must succeed without --force and
    // without meeting the first one's files.
    const fs::path root = scratch / i.match;
    ASSERT_EQ(RunPitchwalk("content import metrica " + i.args + " --match " + i.match + " --out '" +
                               root.string() + "'",
                           scratch / "import.log"),
              0)
        << ReadText(scratch / "import.log");
    ASSERT_EQ(RunPitchwalk("content validate '" + root.string() + "'", scratch / "validate.log"), 0)
        << ReadText(scratch / "validate.log");
    ASSERT_EQ(RunPitchwalk("run --content '" + root.string() +
                               "' 'pitchwalk://open?scene=kelo&match=" + i.match + "' --seconds 300",
                           scratch / "run.log"),
              0)
        << ReadText(scratch / "run.log");
    EXPECT_NE(ReadText(scratch / "run.log").find("the walk is complete"), std::string::npos);
  }
  // Tracking belongs to metrica, and comes in one form.
  const std::string out = " --match X --out '" + (scratch / "x").string() + "'";
  // The --tracking option is refused for the tracking importer, whose own input is tracking
  // already.
  EXPECT_EQ(RunPitchwalk("content import tracking '" + Fixture("tracking-clip.csv") + "'" + csv + out,
                         scratch / "x.log"),
            2);
  // Both forms of tracking in one command.
  EXPECT_EQ(RunPitchwalk("content import metrica " + events + csv + epts + out, scratch / "x.log"), 2);
  // Only the home team's file is given, while --tracking needs the files of both teams.
  EXPECT_EQ(RunPitchwalk("content import metrica " + events + " --tracking '" + Fixture("metrica-home.csv") +
                             "'" + out,
                         scratch / "x.log"),
            2);
}

// The seconds of the timeline's lines that hold a text, and of the line after each.
struct TimedLine {
  // Seconds, as printed between the brackets at the start of the line.
  double at;
  std::string text;
};
// Keeps only lines that begin with a bracketed time; other output is passed over. The number is
// read up to the first character that cannot belong to it, so "[12.5] Show" gives 12.5 and "
// Show". The text keeps the space after the bracket, so search in it rather than compare it whole.
// A bracket with no number after it makes std::stod throw, which fails the test.
std::vector<TimedLine> Timeline(const std::string& log) {
  std::vector<TimedLine> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.size() > 2 && line[0] == '[' && line.find(']') != std::string::npos)
      lines.push_back({std::stod(line.substr(1)), line.substr(line.find(']') + 1)});
  return lines;
}

// Imports of real goals, short and long, from each importer, walked headless: the walk reaches the final
// card, and no hotspot's panel is still on the screen when the final card comes (a panel stays until its
// narration has played; the visitor stands and listens meanwhile).
TEST(ImportEndToEnd, NoPanelIsShownWithTheFinalCard) {
  const std::string statsbomb = "content import statsbomb '" + Fixture("statsbomb-events.json") + "' '" +
                                Fixture("statsbomb-lineups.json") + "'";
  // The number of hotspots is used twice: as the exact count of panels expected, and to name the
  // last hotspot's clip.
  struct Case {
    const char* what;
    std::string import;
    const char* match;
    std::size_t hotspots;
  };
  const std::vector<Case> cases = {
      {"a penalty", statsbomb + " --goal 3", "P3", 1},
      {"an own goal", statsbomb + " --goal 2", "O2", 3},
      {"a tracked goal", "content import tracking '" + Fixture("tracking-jittered-goal.csv") + "'", "J1", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    const fs::path root = scratch / "root";
    ASSERT_EQ(RunPitchwalk(c.import + " --match " + c.match + " --out '" + root.string() + "'",
                           scratch / "import.log"),
              0)
        << ReadText(scratch / "import.log");
    ASSERT_EQ(RunPitchwalk("run --content '" + root.string() + "' 'pitchwalk://open?scene=kelo&match=" +
                               c.match + "' --seconds 300 --timeline",
                           scratch / "run.log"),
              0)
        << ReadText(scratch / "run.log");
    const std::string log = ReadText(scratch / "run.log");
    ASSERT_NE(log.find("the walk is complete"), std::string::npos) << log;
    // A panel starts when a hotspot other than the one shown is reached (the same one again changes nothing).
    const std::vector<TimedLine> lines = Timeline(log);
    std::vector<double> panels;
    double finalCard = -1.0;
    // Each line is judged together with the one after it, so the loop ends one short of the last
    // line to keep i + 1 in range.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      // The event alone does not show that a new panel started. The line after it does, by saying
      // either that no title was current or that an ongoing one is stopped; any other line after
      // it leaves the event uncounted.
      if (lines[i].text.find("OnHotSpotEvent Show True") != std::string::npos &&
          (lines[i + 1].text.find("CurrentTitle is Null") != std::string::npos ||
           lines[i + 1].text.find("StopOngoing") != std::string::npos))
        panels.push_back(lines[i].at);
      // Only the first time the final card shows is kept. The starting -1 stands for not seen, and
      // is caught by the check for at least 0 below.
      if (finalCard < 0 && lines[i].text.find("HandleFinalCardVisibility True") != std::string::npos)
        finalCard = lines[i].at;
    }
    // This has to come before panels.back() is used: each case expects at least one hotspot, so
    // past this check the list is not empty.
    ASSERT_EQ(panels.size(), c.hotspots) << log;
    ASSERT_GE(finalCard, 0.0) << log;
    // For the own goal this gives O2/hotspot-3.ogg. The clip's real length is measured from the
    // file, as it depends on the speech made during this import.
    const std::string last = std::string(c.match) + "/hotspot-" + std::to_string(c.hotspots) + ".ogg";
    auto clip = DecodeAudioFile(ReadText(root / last), last);
    ASSERT_TRUE(clip) << clip.error();
    // A last panel that starts at 40 s with 6.5 s of narration allows the final card from 46.5 s
    // on.
    EXPECT_GE(finalCard, panels.back() + (*clip)->Length())
        << "the last panel (from " << panels.back() << " s, " << (*clip)->Length()
        << " s of narration) is on the screen when the final card comes at " << finalCard << " s";
  }
}

// Narration texts come from outside data: they reach espeak-ng through a file, never a command line.
// Importing into a root that holds other matches adds the match to its catalog; the same match again is
// refused unless --force; joining roots with a match in both writes nothing.
TEST(ImportEndToEnd, ImportIntoARootWithOtherMatchesAndMergingRoots) {
  Scratch scratch;
  const fs::path root = scratch / "root";
  // Works on a copy, since the import adds files to the root and rewrites its catalog. The copy
  // starts with two matches, so g1 makes the third.
  fs::copy(fs::path(PW_DATA_DIR) / "content", root, fs::copy_options::recursive);
  const std::string import = "content import statsbomb '" + Fixture("statsbomb-events.json") + "' '" +
                             Fixture("statsbomb-lineups.json") + "' --match g1 --out '" + root.string() + "'";
  ASSERT_EQ(RunPitchwalk(import, scratch / "import.log"), 0) << ReadText(scratch / "import.log");
  EXPECT_NE(ReadText(scratch / "import.log").find("now holds 3 matches"), std::string::npos)
      << ReadText(scratch / "import.log");
  ASSERT_EQ(RunPitchwalk("content validate '" + root.string() + "'", scratch / "validate.log"), 0)
      << ReadText(scratch / "validate.log");
  // The match that was there before is walked as well as the new one, to show that adding g1 did
  // not disturb it.
  for (const char* match : {"m0", "g1"}) {
    ASSERT_EQ(RunPitchwalk("run --content '" + root.string() +
                               "' 'pitchwalk://open?scene=kelo&match=" + match + "' --seconds 300",
                           scratch / "run.log"),
              0)
        << match << "\n"
        << ReadText(scratch / "run.log");
  }

  // Kept to show that the refused second import leaves the catalog exactly as it was.
  const std::string catalog = ReadText(root / "catalog.json");
  EXPECT_EQ(RunPitchwalk(import, scratch / "again.log"), 1);
  EXPECT_NE(
      ReadText(scratch / "again.log").find("match g1 is in " + root.string() + " already (give --force"),
      std::string::npos)
      << ReadText(scratch / "again.log");
  EXPECT_EQ(ReadText(root / "catalog.json"), catalog);
  // With --force the match is replaced, not added, so the root still holds 3 matches and not 4.
  ASSERT_EQ(RunPitchwalk(import + " --force", scratch / "force.log"), 0) << ReadText(scratch / "force.log");
  EXPECT_NE(ReadText(scratch / "force.log").find("now holds 3 matches"), std::string::npos);
  EXPECT_EQ(RunPitchwalk("content validate '" + root.string() + "'", scratch / "validate.log"), 0);
  // Looks at the root's neighbours in the scratch folder, without going into them: after a refused
  // and a forced import, no entry with .root. in its name may remain beside the root.
  for (const auto& entry : fs::directory_iterator(scratch.Path()))
    EXPECT_EQ(entry.path().filename().string().find(".root."), std::string::npos)
        << "left behind: " << entry.path();

  const fs::path joined = scratch / "joined";
  // The root began as a copy of the content it is merged with, so m0 is sure to be in both. The
  // output folder must not even be created.
  EXPECT_EQ(
      RunPitchwalk("content merge '" + root.string() + "' '" + (fs::path(PW_DATA_DIR) / "content").string() +
                       "' --out '" + joined.string() + "'",
                   scratch / "merge.log"),
      1);
  EXPECT_NE(ReadText(scratch / "merge.log").find("match m0 is in both"), std::string::npos)
      << ReadText(scratch / "merge.log");
  EXPECT_FALSE(fs::exists(joined));
}

TEST(Narration, HostileTextIsSpokenAsText) {
  Scratch scratch;
  auto narrator = MakeEspeakNarrator(scratch.Path().string());
  // Holds quotes, both forms of command substitution, a command separator and words that look like
  // options. If a shell ever read it, a file named pwned would appear in its working folder, so
  // the checks below look in the scratch folder and in the current one.
  const std::string hostile = "Minute 3: O'Neil \"$(touch pwned)\" `touch pwned`; rm -rf / -- --help";
  auto clips = narrator->Speak({hostile});
  ASSERT_EQ(clips.size(), 1u);
  ASSERT_TRUE(clips[0]) << clips[0].error();
  EXPECT_EQ(clips[0]->extension, ".ogg");
  auto clip = DecodeAudioFile(clips[0]->bytes, "clip.ogg");
  ASSERT_TRUE(clip) << clip.error();
  // More than a second of sound shows that the sentence was spoken, and not taken as options or
  // cut off at a quote.
  EXPECT_GT((*clip)->Length(), 1.0);
  EXPECT_FALSE(fs::exists(scratch / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));

  // A program that cannot be found must come back as a failed result that names it, so the user
  // can tell what is missing.
  auto missing = RunProgram({"pw-no-such-program"}, (scratch / "log").string());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("pw-no-such-program"), std::string::npos) << missing.error();
}

TEST(Texts, JsonAndFontFolding) {
  EXPECT_EQ(JsonText("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\u000a\\u0001\"");
  EXPECT_EQ(JsonText("S\xC3\xB6rensby"), "\"S\xC3\xB6rensby\"");
  // Each byte that is not valid UTF-8 becomes U+FFFD, the bytes EF BF BD. C3 opens a two-byte
  // character, but the bracket after it cannot continue one, so only C3 is replaced and the
  // bracket is kept.
  EXPECT_EQ(JsonText("bad\xC3(\xFF"), "\"bad\xEF\xBF\xBD(\xEF\xBF\xBD\"");
  // Numbers are rounded to three decimals without trailing zeros. A small negative one that rounds
  // to nothing gives 0, not -0.
  EXPECT_EQ(JsonNumber(1.23456), "1.235");
  EXPECT_EQ(JsonNumber(-0.0001), "0");
  EXPECT_EQ(JsonNumber(16.5), "16.5");
  EXPECT_EQ(Initials("Yannick S\xC3\xB6rensby"), "YS");
  EXPECT_EQ(Initials("Kwabe"), "K");
  // Extra spaces do not count as words, and the stroked L, two bytes in UTF-8, folds to a plain L.
  EXPECT_EQ(Initials("  \xC5\x81ukasz  Pi\xC5\x9B  "), "LP");
  // The character takes three bytes but gives a single question mark: folding goes by character,
  // not by byte.
  EXPECT_EQ(FoldForFont("\xE6\x97\xA5 12'"), "? 12'");
}

}  // namespace
}  // namespace pw::importer::test
