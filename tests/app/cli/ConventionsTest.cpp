// The program's conventions, as a shell sees them: --version, an unknown command, exit status 2 for every
// usage error, the run's errors on standard error and its log on standard output.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Streams {
  int code = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the program with `args`, standard output and standard error kept apart.
Streams RunProgram(const std::string& args) {
  const fs::path dir = fs::path(::testing::TempDir()) / "pitchwalk-conventions";
  fs::create_directories(dir);
  const fs::path out = dir / "out.txt";
  const fs::path err = dir / "err.txt";
  const std::string command =
      "LC_ALL=C " + std::string(PITCHWALK_BINARY) + " " + args + " >" + out.string() + " 2>" + err.string();
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
}

TEST(Conventions, TheVersionIsPrintedByBothFlags) {
  for (const char* flag : {"--version", "-V"}) {
    SCOPED_TRACE(flag);
    Streams s = RunProgram(flag);
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(s.out, "pitchwalk " PW_VERSION "\n");
    EXPECT_EQ(s.err, "");
  }
}

// Every usage error is status 2 with its reason on standard error, and nothing on standard output.
TEST(Conventions, UsageErrorsAreStatusTwoOnStandardError) {
  struct Case {
    const char* args;
    const char* reason;
  } cases[] = {
      {"runn", "pitchwalk: unknown command 'runn'; did you mean 'run'?"},
      {"frobnicate", "pitchwalk: unknown command 'frobnicate' (commands: run, content, view)"},
      {"content valdate /tmp", "pitchwalk content: unknown command 'valdate'; did you mean 'validate'?"},
      {"run --light noon", "--light: unknown light preset 'noon' (known: default, window, evening)"},
      {"view --light noon", "--light: unknown light preset 'noon'"},
      {"run --os mac", "--os: mac not in {android,ios}"},
      {"run --pipeline files", "--pipeline: files not in {content,coordinates}"},
      {"run --seconds soon", "--seconds: soon: give a number of seconds"},
      {"view --size huge", "view: bad --size 'huge'"},
      {"run --no-link 'pitchwalk://open?scene=kelo'", "run: --no-link and a LINK exclude each other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Streams s = RunProgram(c.args);
    EXPECT_EQ(s.code, 2) << s.err;
    EXPECT_NE(s.err.find(c.reason), std::string::npos) << s.err;
    EXPECT_EQ(s.out, "");
  }
}

// What keeps a run from starting is an error on standard error with status 1, and nothing on standard output;
// once the run started, all it says is its log on standard output, the experience's own error lines and the
// run's last line included, even when it ends with status 1. A launch link that names no scene to open is
// such a run: the first scene stands until the bound, and the last line says why the status is 1.
TEST(Conventions, TheRunsErrorsGoToStandardErrorAndItsLogToStandardOutput) {
  struct Case {
    const char* args;
    const char* error;   // the line on standard error; nullptr: none
    const char* logged;  // a line on standard output; nullptr: nothing there
  } cases[] = {
      {"run --seconds 1 --room /nonexistent/room.txt",
       "run: room: /nonexistent/room.txt: cannot be opened: No such file or directory\n", nullptr},
      {"run --seconds 1 --content /nonexistent", "run: content /nonexistent: ", nullptr},
      {"run --seconds 1 --pictures /dev/null/pictures", "run: ", nullptr},
      {"run --seconds 3 'pitchwalk://open?scene=kelo&match=m7'", nullptr,
       "[error] the match m7 cannot start: its hotspots (keys [hotspot, m7]) did not load"},
      {"run --seconds 5 garbage", nullptr,
       "[app] run ended after 5 s: the launch link names no scene to open (its scene is \"garbage\"; the "
       "experience opens with scene=kelo)\n"},
      {"run --seconds 5 'pitchwalk://open?scene=other&match=m0'", nullptr,
       "[app] run ended after 5 s: the launch link names no scene to open (its scene is \"other\";"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Streams s = RunProgram(c.args);
    EXPECT_EQ(s.code, 1) << s.out << s.err;
    if (c.error) {
      EXPECT_EQ(s.err.rfind(c.error, 0), 0u) << s.err;
      EXPECT_EQ(s.err.find('\n'), s.err.size() - 1) << s.err;  // one line
    } else {
      EXPECT_EQ(s.err, "");
    }
    if (c.logged)
      EXPECT_NE(s.out.find(c.logged), std::string::npos) << s.out;
    else
      EXPECT_EQ(s.out, "");
  }
}

}  // namespace
