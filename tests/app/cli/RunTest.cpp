#include <gtest/gtest.h>

#include <sys/wait.h>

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

TEST(Run, ControlCharactersCannotBreakALine) {
  EXPECT_EQ(PrintableLine("scene kelo match a\nb\x1b[31m"), "scene kelo match a\\x0ab\\x1b[31m");
  EXPECT_EQ(PrintableLine("ü 16,5"), "ü 16,5");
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

}  // namespace
}  // namespace pw::app
