// A recorded walk replayed through the program instead of the visitor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/session/Runner.h"
#include "tests/support/RunLog.h"

// GCC 12 warns that the optional link string of a RunOptions "may be used uninitialized" once the options
// hold a std::function; it is a known false positive of its inliner.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace pw::app {
namespace {

std::string WriteFile(const std::string& name, const std::string& text) {
  std::string path = ::testing::TempDir() + "/" + name;
  std::ofstream(path) << text;
  return path;
}

// A person standing, looking at the floor, then walking a slow loop: 3000 poses at 30 Hz.
std::string RecordedWalk() {
  std::ostringstream tum;
  tum << "# timestamp tx ty tz qx qy qz qw\n";
  tum.precision(9);
  for (int i = 0; i < 3000; ++i) {
    double t = 1000.0 + i / 30.0;
    double a = i / 3000.0 * 6.283185307;
    double x = 1.5 * std::sin(a), z = 1.5 * (1.0 - std::cos(a));
    double pitch = 0.7;  // radians, looking down
    double yaw = a;
    // Yaw about y, then pitch about x: q = qy * qx.
    double cy = std::cos(yaw / 2), sy = std::sin(yaw / 2), cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
    double qw = cy * cp, qx = cy * sp, qy = sy * cp, qz = -sy * sp;
    tum << t << ' ' << x << " 1.5 " << z << ' ' << qx << ' ' << qy << ' ' << qz << ' ' << qw << '\n';
  }
  return tum.str();
}

int RunApp(const RunOptions& options, std::string& output) {
  std::ostringstream out;
  int code = RunHeadless(options, out);
  output = out.str();
  return code;
}

TEST(TrajectoryRun, ARecordedWalkOfThousandsOfPosesReplaysToItsEnd) {
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=m0";
  o.trajectory = WriteFile("walk.tum", RecordedWalk());
  std::string out;
  EXPECT_EQ(RunApp(o, out), 0) << out;
  EXPECT_NE(out.find("[app] the recorded walk ended after 99.9"), std::string::npos) << out;
  EXPECT_EQ(out.find("[error]"), std::string::npos) << out;
  EXPECT_NE(out.find("LoadArrowsNew download status Succeeded"), std::string::npos);
}

// A script goes with a recorded walk: its taps and presses are carried out on top of the recording, so a tap at
// the screen's centre (where the placement indicator stands once the floor is found) places the field, and a
// reset takes it away again. A script that is not there is an error, recording or not.
TEST(TrajectoryRun, AScriptsTapsAndPressesGoOnTopOfARecordedWalk) {
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=m0";
  o.timeline = true;
  o.trajectory = WriteFile("walk-with-taps.tum", RecordedWalk());
  o.script = WriteFile("taps.txt", "8 tap 640 360\n12 press reset\n");
  o.seconds = 15;
  testing::RunLog run = testing::RunAndLog(o);
  EXPECT_EQ(run.code, 1) << run.All();  // the recording is longer than the bound and walks no path
  testing::ExpectInOrder(
      run,
      {"[    8.0", "hitObject tagtaphere", "[info] OnModelAnchored", "[   12.0", "HotspotInfoUI OnRestartAr",
       "[app] the walk did not finish in 15 s: the camera follows the recorded walk"});
  EXPECT_EQ(run.Count("[error]"), 0) << run.All();

  o.script = ::testing::TempDir() + "/no-such-script.txt";
  std::remove(o.script.c_str());
  testing::RunLog missing = testing::RunAndLog(o);
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.Find("[app] script: " + o.script + ": cannot be opened"), 0) << missing.All();
}

TEST(TrajectoryRun, AMalformedRecordingIsAClearErrorAndANonZeroExit) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"0 0 1.5 0 0 0 0 1\n1 0 1.5 nan 0 0 0 1\n", ":2:"},
      {"0 0 1.5 0 0 0 0 1\n1 0 1.5 0 0 0 0 2\n", ":2:"},
      {"0 0 1.5 0 0 0\n", ":1:"},
  };
  for (const auto& c : cases) {
    RunOptions o;
    o.link = "pitchwalk://open?scene=kelo&match=m0";
    o.trajectory = WriteFile("bad.tum", c.text);
    std::string out;
    EXPECT_EQ(RunApp(o, out), 1) << c.text;
    EXPECT_NE(out.find("trajectory: " + o.trajectory + c.message), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace pw::app
