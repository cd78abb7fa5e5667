// pitchwalk view under a virtual X server (Xvfb) that the test starts on a free display of its own: the floor
// is found, a scripted click lands on the placement indicator, and the window's screenshot shows the field.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/media/Png.h"
#include "tests/support/Xvfb.h"

extern char** environ;

namespace pw {
namespace {

using testing::VirtualDisplay;

struct Viewed {
  int code = -1;
  std::string out;
};

// Runs the program with these arguments on `display`, standard output and error into one text.
Viewed RunPitchwalk(const std::string& display, const std::vector<std::string>& args,
                    const std::filesystem::path& dir, const std::vector<std::string>& extraEnv = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("SDL_", 0) == 0 ||
        entry.rfind("ASAN_OPTIONS=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  env.push_back("DISPLAY=" + display);
  env.push_back("SDL_VIDEODRIVER=x11");
  env.push_back("SDL_AUDIODRIVER=dummy");  // no sound card on a test machine; the mix still goes somewhere
  // In the sanitizer build the X11 and GL driver libraries leave allocations that nothing frees, some from
  // libraries unloaded by then (so no suppression can name them): the child's leak check is left out, its
  // address and undefined-behaviour checks stay.
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<std::string> argv{PITCHWALK_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  const std::string log = (dir / "view.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  Viewed result;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(log);
  result.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return result;
}

// The share of pitch-green pixels in a box of the picture given in fractions of its size, from the top-left.
double GreenShare(const std::filesystem::path& png, double x0, double y0, double x1, double y1) {
  std::ifstream in(png, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto decoded = DecodePngImage(bytes, png.string());
  EXPECT_TRUE(decoded.ok()) << (decoded.ok() ? "" : decoded.error());
  if (!decoded.ok()) return -1.0;
  const PngImage& image = *decoded;
  int green = 0, all = 0;
  for (int y = static_cast<int>(y0 * image.height); y < static_cast<int>(y1 * image.height); ++y) {
    const int row = image.height - 1 - y;  // decoded rows run bottom-up
    for (int x = static_cast<int>(x0 * image.width); x < static_cast<int>(x1 * image.width); ++x) {
      const std::uint8_t* p =
          &image.rgba[(static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width) +
                       static_cast<std::size_t>(x)) *
                      4];
      ++all;
      green += p[1] > 90 && p[1] > p[0] + 40 && p[1] > p[2] + 40;
    }
  }
  return all > 0 ? static_cast<double>(green) / all : 0.0;
}

class ViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display = new VirtualDisplay();
    startProblem = display->Start();
  }
  static void TearDownTestSuite() {
    delete display;
    display = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(startProblem.empty()) << startProblem;
    dir = std::filesystem::temp_directory_path() / ("pitchwalk-view-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  static inline VirtualDisplay* display = nullptr;
  static inline std::string startProblem;
  std::filesystem::path dir;
};

TEST_F(ViewTest, AClickOnTheIndicatorPlacesTheFieldInTheWindow) {
  // 0.05 s a frame: content in and the intro gone after about 4 s (frame 80), the floor found about a second
  // of looking later; the click waits from frame 100 for the indicator to show, and the field has come by 200.
  const auto before = dir / "before.png", after = dir / "after.png";
  Viewed run = RunPitchwalk(
      display->Display(),
      {"view", "--size", "640x360", "--fixed-step", "0.05", "--frames", "200", "--screenshot",
       before.string() + "@95", "--click", "indicator@100", "--screenshot", after.string() + "@200"},
      dir);
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("[app] scene loaded: Kelo\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[info] OnModelAnchored\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[app] click at "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[app] the viewer closed after 200 frames\n"), std::string::npos) << run.out;
  ASSERT_TRUE(std::filesystem::exists(before)) << run.out;
  ASSERT_TRUE(std::filesystem::exists(after)) << run.out;
  // The camera looks down at the floor ahead: before the click the room's floor fills the bottom of the view,
  // after it the pitch does, standing on the floor where the view's centre meets it.
  EXPECT_LT(GreenShare(before, 0.1, 0.85, 0.6, 0.98), 0.05);
  EXPECT_GT(GreenShare(after, 0.1, 0.85, 0.6, 0.98), 0.5);
}

// The window's and GL's libraries are opened by what draws: what the program loads at start-up, before any
// command runs, leaves SDL, EGL and GL ES out (the view above shows they are opened when a window is).
TEST_F(ViewTest, TheWindowAndGlLibrariesAreNotLoadedAtStartUp) {
  Viewed loaded = RunPitchwalk(display->Display(), {"run", "--help"}, dir, {"LD_TRACE_LOADED_OBJECTS=1"});
  ASSERT_EQ(loaded.code, 0) << loaded.out;
  EXPECT_NE(loaded.out.find("libc.so"), std::string::npos)
      << loaded.out;  // the loader did list what it loads
  for (const char* library : {"libSDL2", "libEGL", "libGLESv2", "libGLdispatch"})
    EXPECT_EQ(loaded.out.find(library), std::string::npos) << library << " in\n" << loaded.out;
}

TEST_F(ViewTest, MalformedScriptsAreUsageErrors) {
  for (const char* click : {"indicator", "nowhere@3", "10,10@0", "-4,2@3", "10,10@x"}) {
    Viewed run = RunPitchwalk(display->Display(), {"view", "--frames", "1", "--click", click}, dir);
    EXPECT_EQ(run.code, 2) << click << "\n" << run.out;
    EXPECT_NE(run.out.find("bad --click"), std::string::npos) << run.out;
  }
  Viewed shot = RunPitchwalk(display->Display(), {"view", "--frames", "1", "--screenshot", "x.png"}, dir);
  EXPECT_EQ(shot.code, 2) << shot.out;
  // A screenshot's path that holds something other than a file is refused before the window opens, and kept.
  std::filesystem::create_directories(dir / "folder");
  Viewed folder = RunPitchwalk(
      display->Display(), {"view", "--frames", "1", "--screenshot", (dir / "folder").string() + "@1"}, dir);
  EXPECT_EQ(folder.code, 2) << folder.out;
  EXPECT_NE(folder.out.find("folder\" is a folder, not a picture file"), std::string::npos) << folder.out;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
  Viewed size = RunPitchwalk(display->Display(), {"view", "--frames", "1", "--size", "big"}, dir);
  EXPECT_EQ(size.code, 2) << size.out;
}

}  // namespace
}  // namespace pw
