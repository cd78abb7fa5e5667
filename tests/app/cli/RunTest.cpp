#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include <cstdlib>
#include <sstream>
#include <string>

#include "app/Runner.h"

// GCC 12 warns that the optional link string of a RunOptions "may be used uninitialized" once the options
// hold a std::function; it is a known false positive of its inliner.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "entry/DeepLinkManager.h"

namespace pw::app {
namespace {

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
      {"content import tracking /nonexistent/goal.csv --match m1 --out " + out + " --fps nan", 2,
       "--fps: nan: give a number of frames per second above 0 and at most 1000"},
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
  const std::string command = "env -u HOME -u XDG_CACHE_HOME TMPDIR=" + dir.string() + " " + PITCHWALK_BINARY +
                              " run --seconds 0.1 --content http://127.0.0.1:9/ 2>&1";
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
