#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "app/session/Runner.h"

// GCC 12 warns that the optional link string of a RunOptions "may be used uninitialized" once the options
// hold a std::function; it is a known false positive of its inliner.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "entry/DeepLinkManager.h"
#include "platform/assets/Sha256.h"
#include "tests/support/RunLog.h"

namespace pw::app {
namespace {

// The exit status and everything the program printed (standard output and error together).
struct Outcome {
  int code = -1;
  std::string output;
};
Outcome RunProgram(const std::string& args) {
  std::string command = std::string(PITCHWALK_BINARY) + " " + args + " 2>&1";
  Outcome o;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return o;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) o.output.append(buffer, n);
  int status = ::pclose(p);
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

// Runs the app; a run too short for the walk ends with exit status 1.
std::string RunApp(const RunOptions& options, int expectedCode = 1) {
  std::ostringstream out;
  EXPECT_EQ(RunHeadless(options, out), expectedCode);
  return out.str();
}

TEST(Run, RoutesTheLinkAndPrintsTheLogExactly) {
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=m12";
  o.seconds = 0.5;
  std::string out = RunApp(o);
  EXPECT_NE(out.find("[info] scene kelo match m12\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[app] scene loaded: Kelo\n"), std::string::npos) << out;
  EXPECT_FALSE(DeepLinkManager::Instance);  // the world went away with its components
}

TEST(Run, WithoutALinkNothingIsLoaded) {
  RunOptions o;
  o.seconds = 0.5;
  std::string out = RunApp(o, 0);  // nothing to walk: the run just ends
  EXPECT_EQ(out.find("Kelo"), std::string::npos) << out;
}

// A link given as the empty text is no link, as --no-link says; only a link left out stands for the default.
TEST(Run, AnEmptyLinkIsNoLink) {
  for (const char* args : {"run --seconds 0.5 ''", "run --seconds 0.5 --no-link ''"}) {
    SCOPED_TRACE(args);
    Outcome o = RunProgram(args);
    EXPECT_EQ(o.code, 0) << o.output;
    EXPECT_EQ(o.output.find("Kelo"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("[app] run ended after"), std::string::npos) << o.output;
  }
}

TEST(Run, IOSStartsMatchM0) {
  RunOptions o;
  o.ios = true;
  o.seconds = 0.2;
  std::string out = RunApp(o);
  EXPECT_NE(out.find("[app] scene loaded: Kelo"), std::string::npos) << out;
}

TEST(Run, LinkEdgeCasesThroughTheProgram) {
  struct Case {
    const char* query;
    const char* line;  // the routing line, or nullptr when nothing is routed
  } cases[] = {
      {"?scene=kelo&match=m12", "[info] scene kelo match m12\n"},
      {"?match=m3&scene=Kelo", "[info] scene Kelo match m3\n"},
      {"?scene=kelo", "[info] scene kelo match pitchwalk://open?scene=kelo\n"},
      {"?scene=kelo&match=m1&scene=other", nullptr},
      {"?SCENE=kelo&match=m1", nullptr},
      {"?scene=kelo&match=m7#top", "[info] scene kelo match m7#top\n"},
  };
  for (const auto& c : cases) {
    RunOptions o;
    o.link = std::string("pitchwalk://open") + c.query;
    o.seconds = 0.1;
    std::ostringstream out;
    RunHeadless(o, out);
    std::string text = out.str();
    if (c.line) {
      EXPECT_NE(text.find(c.line), std::string::npos) << c.query << "\n" << text;
      EXPECT_NE(text.find("[app] scene loaded: Kelo"), std::string::npos) << c.query;
    } else {
      EXPECT_EQ(text.find("[info] scene "), std::string::npos) << c.query << "\n" << text;
      EXPECT_EQ(text.find("[app] scene loaded: Kelo"), std::string::npos) << c.query;
    }
  }
}

// The locale's own decimal separator reaches the log lines; a locale the system does not know writes "." and
// says so on the first line.
TEST(Run, NumbersUseTheLocalesDecimalSeparator) {
  struct Case {
    const char* locale;
    const char* line;
    bool unknown;
  } cases[] = {
      {"de_CH", "[info] Trigger info x 0.803 -2.548\n", false},
      {"es_MX.UTF-8", "[info] Trigger info x 0.803 -2.548\n", false},
      {"lt_LT", "[info] Trigger info x 0,803 -2,548\n", false},
      {"de_DE.UTF-8", "[info] Trigger info x 0,803 -2,548\n", false},
      {"C", "[info] Trigger info x 0.803 -2.548\n", false},
      {"xx_YY", "[info] Trigger info x 0.803 -2.548\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    RunOptions o;
    o.link = kDefaultLink;
    o.locale = c.locale;
    o.seconds = 0.5;
    std::string out = RunApp(o);
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    const std::string notice =
        std::string("[app] the locale \"") + c.locale + "\" is not known to this system";
    EXPECT_EQ(out.rfind(notice, 0) == 0, c.unknown) << out;
  }
}

using Edit = std::function<void(std::string&)>;

// An edit that replaces every `from` by `to`.
Edit Replace(std::string from, std::string to) {
  return [from, to](std::string& text) {
    std::size_t edits = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
      ++edits;
    }
    EXPECT_GT(edits, 0u) << from;
  };
}

// A copy of the shipped content root with the file `file` edited. With `updateCatalog`, the file's catalog
// line takes its new size and digest, so that the file reads as edited.
std::string EditedContent(const std::string& name, const std::string& file, const Edit& edit,
                          bool updateCatalog) {
  namespace fs = std::filesystem;
  auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const fs::path root = fs::path(::testing::TempDir()) / ("content-" + name);
  fs::remove_all(root);
  fs::copy(fs::path(PW_DATA_DIR) / "content", root, fs::copy_options::recursive);
  std::string text = read(root / file);
  edit(text);
  std::ofstream(root / file, std::ios::binary | std::ios::trunc) << text;
  if (updateCatalog) {
    std::string catalog = read(root / "catalog.json");
    const std::size_t line = catalog.find("\"path\": \"" + file + "\"");
    const std::size_t size = catalog.find("\"size\": ", line) + 8;
    catalog.replace(size, catalog.find(',', size) - size, std::to_string(text.size()));
    const std::size_t digest = catalog.find("\"sha256\": \"", line) + 11;
    catalog.replace(digest, 64, Sha256Hex(text));
    std::ofstream(root / "catalog.json", std::ios::binary | std::ios::trunc) << catalog;
  }
  return root.string();
}

// Content a load of the readiness gate fails on keeps the match at its intro screen, and one error line of
// the program says which kind, under which keys, and why, so that a person can tell why the match does not
// start. The loaders' own lines stay.
TEST(Run, AGateLoadThatFailsSaysWhyTheMatchCannotStart) {
  struct Case {
    const char* name;
    const char* file;
    Edit edit;
    bool updateCatalog;
    const char* line;  // the program's line, up to its reason
    const char* why;   // a part of the reason
  } cases[] = {
      {"no-players", "catalog.json",
       Replace(R"("labels": ["player", "m0"])", R"("labels": ["player", "m0-old"])"), false,
       "[error] the match m0 cannot start: its players (keys [player, m0]) did not load: ",
       "no asset carries the keys [player, m0]"},
      {"no-hotspots", "catalog.json",
       Replace(R"("labels": ["hotspot", "m0"])", R"("labels": ["hotspot", "m0-old"])"), false,
       "[error] the match m0 cannot start: its hotspots (keys [hotspot, m0]) did not load: ",
       "no asset carries the keys [hotspot, m0]"},
      {"hotspot-without-its-clip", "catalog.json",
       Replace(R"(["m0/hotspot-2.png", "m0/hotspot-2.ogg"])", R"(["m0/hotspot-2.png"])"), false,
       "[error] the match m0 cannot start: its hotspots (keys [hotspot, m0]) did not load: ", "m0/hotspot/2"},
      {"damaged-player", "m0/player-3.json", Replace("\"x\"", "\"xx\""), false,
       "[error] the match m0 cannot start: its players (keys [player, m0]) did not load: ",
       "m0/player-3.json"},
      {"no-distances", "catalog.json", Replace(R"("key": "m0distance")", R"("key": "m0distances")"), false,
       "[error] the match m0 cannot start: its distance labels (key m0distance) did not load: ",
       "no asset carries the key m0distance"},
      // A path that loads but is too short for the starting trigger on its third point.
      {"short-path", "m0/arrows.json",
       [](std::string& text) {
         const std::size_t third = text.find("{\"x\"", text.find("{\"x\"", text.find("{\"x\"") + 1) + 1);
         ASSERT_NE(third, std::string::npos);
         text = text.substr(0, text.rfind(',', third)) + "]}";
       },
       true, "[error] the match m0 cannot start: its arrow path (key m0arrow) did not load: ",
       "the path has 2 points; at least 3 are needed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions o;
    o.link = "pitchwalk://open?scene=kelo&match=m0";
    o.content = EditedContent(c.name, c.file, c.edit, c.updateCatalog);
    o.seconds = 5;
    testing::RunLog run = testing::RunAndLog(o);
    EXPECT_EQ(run.code, 1);
    const int line = run.Find(c.line);
    ASSERT_GE(line, 0) << run.All();
    EXPECT_NE(run.lines[static_cast<std::size_t>(line)].find(c.why), std::string::npos)
        << run.lines[static_cast<std::size_t>(line)];
    EXPECT_EQ(run.Count("cannot start"), 1) << run.All();
    EXPECT_EQ(run.Find("OnModelAnchored"), -1);
    EXPECT_GE(run.Find("the visitor is still looking for the placement indicator"), 0) << run.All();
  }
  EXPECT_FALSE(DeepLinkManager::Instance);  // the world went away with its components
}

// The final card is no part of the gate: the match starts and is walked without it. Its failure is said as
// the gate's are, and the walk ends where the card would have shown, with a line naming the card's key and
// exit status 1, instead of running on to the bound.
TEST(Run, AMatchWithoutItsFinalCardSaysSoAtTheEndOfThePath) {
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=m0";
  o.content = EditedContent("no-final-card", "catalog.json",
                            Replace(R"("key": "m0finalcard")", R"("key": "m0finalcard-old")"), false);
  o.seconds = 300;
  o.timeline = true;
  testing::RunLog run = testing::RunAndLog(o);
  EXPECT_EQ(run.code, 1) << run.All();
  testing::ExpectInOrder(
      run,
      {"[error] the match m0 will end without its final card: its final card (key m0finalcard) did not load: "
       "no asset carries the key m0finalcard",
       "[info] OnModelAnchored", "Player: OnTriggerEnter final",
       "s, but there is no final card to show: its final card (key m0finalcard) did not load"});
  EXPECT_EQ(run.Find("[app] the walk came to the end of its path after "),
            static_cast<int>(run.lines.size()) - 1);
  EXPECT_EQ(run.Count("cannot start"), 0) << run.All();
}

// The frame times summed as floats drift from the bound in the last digits; the end line names the bound.
TEST(Run, TheUnfinishedWalkNamesTheBoundAsGiven) {
  for (double seconds : {0.7, 1.1}) {
    RunOptions o;
    o.link = kDefaultLink;
    o.seconds = seconds;
    std::string out = RunApp(o);
    const std::string bound = seconds == 0.7 ? "0.7" : "1.1";
    EXPECT_NE(out.find("[app] the walk did not finish in " + bound + " s: "), std::string::npos) << out;
  }
}

TEST(Run, ControlCharactersCannotBreakALine) {
  EXPECT_EQ(PrintableLine("scene kelo match a\nb\x1b[31m"), "scene kelo match a\\x0ab\\x1b[31m");
  EXPECT_EQ(PrintableLine("ü 16,5"), "ü 16,5");
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"a\xc2\x9b"
       "31mb",
       "a\\xc2\\x9b31mb"},                           // CSI, U+009B
      {"\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},  // the ends of the C1 range
      {"\xc2\xa0\xc2\xbd", "\xc2\xa0\xc2\xbd"},      // just past it: printable
      {"x\x9by", "x\\x9by"},                         // a lone byte a terminal could take for CSI
      {"\xe2\x80\xa6 \xf0\x9f\x8f\x86", "\xe2\x80\xa6 \xf0\x9f\x8f\x86"},  // an ellipsis, a trophy
      {"\xe2\x80", "\\xe2\\x80"},                                          // a sequence cut short
      {"\xc0\x9b", "\\xc0\\x9b"},                                          // an overlong CSI
      {"\x7f", "\\x7f"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableLine(c.text), c.shown) << c.shown;
}

int ExitCodeOf(const std::string& args) {
  std::string command = std::string(PITCHWALK_BINARY) + " " + args + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Run, CommandLine) {
  EXPECT_EQ(ExitCodeOf("run --bogus"), 2);
  EXPECT_EQ(ExitCodeOf("run --seconds -1"), 2);
  EXPECT_EQ(ExitCodeOf("run --os windows"), 2);
  EXPECT_EQ(ExitCodeOf("run --no-link 'pitchwalk://open?scene=kelo'"), 2);
  EXPECT_EQ(ExitCodeOf(""), 2);
  EXPECT_EQ(ExitCodeOf("run --help"), 0);
  EXPECT_EQ(ExitCodeOf("run --seconds 0.2 'pitchwalk://open?scene=kelo&match=m12'"), 1);  // walk unfinished
  EXPECT_EQ(ExitCodeOf("run --seconds 0.2 --no-link"), 0);
  EXPECT_EQ(ExitCodeOf("content validate " PW_DATA_DIR "/content"), 0);
  EXPECT_EQ(ExitCodeOf("content validate /nonexistent"), 1);
  EXPECT_EQ(ExitCodeOf("content"), 2);
  EXPECT_EQ(ExitCodeOf("run --room /nonexistent/room.txt --seconds 0.1"), 1);
  EXPECT_EQ(ExitCodeOf("run --content /nonexistent --seconds 0.1"), 1);
}

// Every bad command line ends with a non-zero status and a message that names what was wrong.
TEST(Run, BadCommandLinesGetTheRightMessage) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "pitchwalk-bad-lines";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "adir");
  const std::string adir = (dir / "adir").string();
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = (dir / "out").string();
  const std::string notADir = ": is a directory, not a regular file";

  struct Case {
    std::string args;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"run --seconds 0.1 --script " + adir, 1, adir + notADir},
      {"run --seconds 0.1 --room " + adir, 1, adir + notADir},
      {"run --seconds 0.1 --trajectory " + adir, 1, adir + notADir},
      {"run --seconds 0.1 --pipeline coordinates --coordinates " + adir, 1, adir + notADir},
      {"run --seconds 0.1 --script /dev/zero", 1, "/dev/zero: is a character device, not a regular file"},
      {"run --seconds 0.1 --room /dev/zero", 1, "/dev/zero: is a character device, not a regular file"},
      {"run --seconds 0.1 --script " + fifo, 1, fifo + ": is a FIFO, not a regular file"},
      {"run --seconds 0.1 --script /nonexistent/script.txt", 1,
       "/nonexistent/script.txt: cannot be opened: No such file or directory"},
      {"run --seconds nan", 2, "--seconds: nan: give a number of seconds above 0 and at most 86400"},
      {"run --seconds 1e300", 2, "--seconds: 1e300: give a number of seconds above 0 and at most 86400"},
      {"run --seconds inf", 2, "--seconds: inf: give a number of seconds"},
      {"run --seconds 0", 2, "--seconds: 0: give a number of seconds"},
      {"view --seconds nan", 2, "--seconds: nan: give a number of seconds from 0"},
      {"view --fixed-step -1", 2, "--fixed-step: -1: give a number of seconds from 0 and at most 1"},
      {"content import tracking /nonexistent/goal.csv --match m1 --out " + out, 1,
       "/nonexistent/goal.csv: cannot be opened: No such file or directory"},
      {"content import tracking " + adir + " --match m1 --out " + out, 1, adir + notADir},
      {"content import tracking /nonexistent/goal.csv --match m1 --out " + out + " --coordinates " + adir, 1,
       adir + ": is a directory; give the path of the coordinate file to write"},
      {"content validate " + adir, 1, "catalog.json: cannot be opened: No such file or directory"},
      {"content import tracking /nonexistent/goal.csv --match player --out " + out, 2,
       "content import: --match: the match id \"player\" is a kind label; hotspot and player are reserved"},
      {"content import statsbomb /nonexistent/e.json /nonexistent/l.json --match hotspot --out " + out, 2,
       "the match id \"hotspot\" is a kind label"},
      {"content import tracking /nonexistent/goal.csv --match m1 --out " + out + " --fps nan", 2,
       "--fps: nan: give a number of frames per second above 0 and at most 1000"},
      {"content link " PW_DATA_DIR "/content --base https://club.example/ --match m7 --out " + out, 1,
       "content link: match \"m7\" is not in " PW_DATA_DIR "/content (it holds m0, m12)"},
      {"content link " PW_DATA_DIR "/content --out " + out, 2, "--base is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome o = RunProgram(c.args);
    EXPECT_EQ(o.code, c.code) << o.output;
    EXPECT_NE(o.output.find(c.message), std::string::npos) << o.output;
  }
  std::filesystem::remove_all(dir);
}

// With no home folder the cache lies in the shared temporary folder, where anyone could plant a link in its
// place beforehand; the program refuses it before anything is fetched or written.
TEST(Run, APlantedCacheFolderEndsTheRunBeforeAnyDownload) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "pitchwalk-planted-cache";
  fs::remove_all(dir);
  fs::create_directories(dir / "victim");
  const std::string planted = (dir / ("pitchwalk-cache-" + std::to_string(::geteuid()))).string();
  fs::create_directory_symlink(dir / "victim", planted);
  const std::string command = "env -u HOME -u XDG_CACHE_HOME TMPDIR=" + dir.string() + " " +
                              PITCHWALK_BINARY + " run --seconds 0.1 --content http://127.0.0.1:9/ 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string output;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) output.append(buffer, n);
  const int status = ::pclose(p);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << output;
  EXPECT_NE(output.find("the cache folder " + planted +
                        " is a symbolic link; the cache must be a folder of its own"),
            std::string::npos)
      << output;
  EXPECT_TRUE(fs::is_empty(dir / "victim"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace pw::app
