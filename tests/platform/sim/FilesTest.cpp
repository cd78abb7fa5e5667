// The simulator's input files: rooms and recorded trajectories, and the program's device options.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "platform/scene/Camera.h"
#include "platform/sim/CameraDriver.h"
#include "platform/sim/LightModel.h"
#include "platform/sim/Room.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/Visitor.h"
#include "tests/support/WorldFixture.h"

namespace pw::sim {
namespace {

// Writes text under the test temp directory and returns the path, for options that take file
// names. The stream is a temporary, so it is flushed and closed at the end of its statement,
// before the caller can open the file. Binary mode keeps "\n" as written on every platform. An
// existing file of the same name is replaced, so inputs needed at the same time must have
// different names.
std::string WriteTemp(const std::string& name, const std::string& text) {
  std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(RoomFile, ReadsFloorAndSurfacesWithComments) {
  // The input mixes a whole-line comment, a trailing comment and a blank line. If the trailing
  // comment were not cut off, its words would count as extra fields of the desk.
  auto room = ParseRoom(
      "# a small flat\n"
      "room flat\n"
      "surface desk 1 1 2 1.5 0.72   # by the window\n"
      "\n"
      "floor -3 -2.5 3 2.5\n",
      "flat.room");
  ASSERT_TRUE(room) << room.error();
  EXPECT_EQ(room->name, "flat");
  ASSERT_EQ(room->surfaces.size(), 2u);
  EXPECT_EQ(room->surfaces[0].name, "floor");  // the floor comes first whatever the file's order
  // A floor line has four values and no height; its height is fixed at 0, which every other
  // surface must exceed.
  EXPECT_EQ(room->surfaces[0].height, 0.0f);
  // The four values are min x, min z, max x, max z, so the Vec2 corners hold x and z.
  EXPECT_EQ(room->surfaces[0].min, Vec2(-3.0f, -2.5f));
  EXPECT_EQ(room->surfaces[1].name, "desk");
  EXPECT_FLOAT_EQ(room->surfaces[1].height, 0.72f);
}

TEST(RoomFile, BadInputNamesFileLineAndProblem) {
  struct Case {
    const char* text;
    const char* expected;  // the start of the error
  };
  const Case cases[] = {
      {"floor -3 -3 3\n", "r.room:1: floor needs 4 values"},
      {"floor -3 -3 3 3\nsurface desk 1 1 2\n", "r.room:2: surface needs a name and 5 values"},
      {"floor -3 -3 3 nan\n", "r.room:1: 'nan' is not a finite number"},
      {"floor -3 -3 3 inf\n", "r.room:1: 'inf' is not a finite number"},
      {"floor -3 -3 3 3x\n", "r.room:1: '3x' is not a finite number"},
      {"floor -3 -3 3 1e39\n", "r.room:1: '1e39' is too large for a float"},
      {"floor -3 -3 3 3\nsurface desk 1 1 2 2 -1e39\n", "r.room:2: '-1e39' is too large for a float"},
      {"floor 3 -3 -3 3\n", "r.room:1: the rectangle is empty"},
      {"floor -3 -3 3 3\nsurface desk 1 1 2 2 0\n", "r.room:2: a surface must stand above the floor"},
      {"floor -3 -3 3 3\nfloor -3 -3 3 3\n", "r.room:2: a second floor"},
      {"floor -3 -3 3 3\nwall 0 0 1 1\n", "r.room:2: unknown statement 'wall'"},
      {"# only a comment\nroom empty\n", "r.room:3: the room has no floor line"},
      {"", "r.room:1: the room has no floor line"},
  };
  for (const Case& c : cases) {
    auto room = ParseRoom(c.text, "r.room");
    // Printing the input identifies the failing row, because ASSERT leaves the whole test at the
    // first one that fails.
    ASSERT_FALSE(room) << c.text;
    // With start position 0, rfind can only match at the beginning, so this is a "starts with"
    // test: 0 on a match, npos otherwise. The tail of a message may change without breaking the
    // table.
    EXPECT_EQ(room.error().rfind(c.expected, 0), 0u) << room.error();
  }
}

TEST(RoomFile, MissingFileIsAnError) {
  auto room = LoadRoom("/nonexistent/dir/room.txt");
  ASSERT_FALSE(room);
  EXPECT_EQ(room.error(), "/nonexistent/dir/room.txt: cannot be opened: No such file or directory");
}

TEST(Trajectory, PlaysBackByTimeInterpolating) {
  // Half a turn about y between t = 10 and t = 12, while moving 2 m along x.
  auto driver = TrajectoryDriver::Parse(
      "# timestamp tx ty tz qx qy qz qw\n"
      "10.0 0 1.5 0  0 0 0 1\n"
      "12.0 2 1.5 0  0 1 0 0\n",
      "walk.tum");
  ASSERT_TRUE(driver) << driver.error();
  // Times count from the first pose, so the stamps 10 and 12 give a duration of 2, and PoseAt(1.0)
  // below means stamp 11.
  EXPECT_DOUBLE_EQ((*driver)->Duration(), 2.0);
  // A time before the start yields the first pose, with no extrapolation; PoseAt(50.0) below does
  // the same at the other end.
  Pose start = (*driver)->PoseAt(-1.0);
  EXPECT_EQ(start.position, Vec3(0.0f, 1.5f, 0.0f));
  Pose middle = (*driver)->PoseAt(1.0);
  EXPECT_NEAR(middle.position.x, 1.0f, 1e-5f);
  // A quarter turn: forward (+z) now points along +x or -x.
  EXPECT_NEAR(std::fabs(middle.Forward().x), 1.0f, 1e-4f);
  Pose end = (*driver)->PoseAt(50.0);
  EXPECT_EQ(end.position, Vec3(2.0f, 1.5f, 0.0f));
}

TEST(Trajectory, BadInputNamesFileLineAndProblem) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Equal timestamps are refused as well as falling ones, as two poses at one time leave no span
  // to interpolate over. The length 1.01 is refused here while 1.0009 passes below, so the
  // tolerance lies between 0.0009 and 0.01.
  const Case cases[] = {
      {"0 0 0 0 0 0 0\n", "t.tum:1: expected 8 values"},
      {"0 0 0 0 0 0 0 1\n1 0 0 0 0 0 0\n", "t.tum:2: expected 8 values"},
      {"0 0 0 0 0 0 0 1\n1 0 nan 0 0 0 0 1\n", "t.tum:2: 'nan' is not a finite number"},
      {"0 0 0 0 0 0 0 1\n1 0 x 0 0 0 0 1\n", "t.tum:2: 'x' is not a finite number"},
      {"0 0 0 0 0 0 0 1\n1 1e39 0 0 0 0 0 1\n", "t.tum:2: '1e39' is too large for a float"},
      {"0 0 0 0 0 0 0 1\n1 0 0 -inf 0 0 0 1\n", "t.tum:2: '-inf' is not a finite number"},
      {"# header\n0 0 0 0 0 0 0 1.01\n", "t.tum:2: the quaternion is not of unit length"},
      {"0 0 0 0 0 0 0 0\n", "t.tum:1: the quaternion is not of unit length"},
      {"0 0 0 0 0 0 0 1\n0 1 0 0 0 0 0 1\n", "t.tum:2: the timestamp does not increase"},
      {"# nothing\n", "t.tum:2: the trajectory holds no pose"},
  };
  for (const Case& c : cases) {
    auto driver = TrajectoryDriver::Parse(c.text, "t.tum");
    ASSERT_FALSE(driver) << c.text;
    EXPECT_EQ(driver.error().rfind(c.expected, 0), 0u) << driver.error();
  }
  // Within the tolerance the quaternion is accepted and normalised.
  auto nearlyUnit = TrajectoryDriver::Parse("0 0 0 0 0 0 0 1.0009\n", "t.tum");
  ASSERT_TRUE(nearlyUnit);
  EXPECT_NEAR(glm::length((*nearlyUnit)->PoseAt(0).rotation), 1.0f, 1e-6f);
}

TEST(VisitorScript, ReadsStepsAndRefusesBadNumbersByFileAndLine) {
  auto steps = ParseVisitorScript(
      "# a short visit\n0.5 tap 120 340\n2 press reset\n\n3 wait 1.5\n12 lose-anchor\n14 restore-anchor # back\n",
      "v.txt");
  ASSERT_TRUE(steps) << steps.error();
  // Seven lines give five steps: the comment line and the blank one make none, though lines are
  // still counted for errors.
  ASSERT_EQ(steps->size(), 5u);
  EXPECT_EQ((*steps)[0].point, Vec2(120.0f, 340.0f));
  EXPECT_EQ((*steps)[1].button, "reset");
  EXPECT_DOUBLE_EQ((*steps)[2].seconds, 1.5);
  EXPECT_EQ((*steps)[3].kind, VisitorScriptStep::Kind::LoseAnchor);
  EXPECT_DOUBLE_EQ((*steps)[3].time, 12.0);
  EXPECT_EQ((*steps)[4].kind, VisitorScriptStep::Kind::RestoreAnchor);

  struct Case {
    const char* text;
    const char* expected;
  };
  // Leftover words are errors, even after actions that take no argument, and action names must
  // match in full. An infinite or huge number is refused for times, points and waits alike.
  const Case cases[] = {
      {"1e39 wait 1\n", "v.txt:1: \"1e39\" is not a time in seconds"},
      {"inf wait 1\n", "v.txt:1: \"inf\" is not a time in seconds"},
      {"0 tap 1e39 5\n", "v.txt:1: tap needs a screen point"},
      {"0 tap 5 nan\n", "v.txt:1: tap needs a screen point"},
      {"0 wait 1\n1 wait 1e39\n", "v.txt:2: wait needs a number of seconds"},
      {"0 wait inf\n", "v.txt:1: wait needs a number of seconds"},
      {"0 wait 2 3\n", "v.txt:1: unexpected \"3\" at the end of the line"},
      {"2 wait 1\n1 wait 1\n", "v.txt:2: times must not go back"},
      {"3 lose-anchor now\n", "v.txt:1: unexpected \"now\" at the end of the line"},
      {"3 lose-anchors\n", "v.txt:1: unknown action \"lose-anchors\""},
  };
  for (const Case& c : cases) {
    auto r = ParseVisitorScript(c.text, "v.txt");
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().rfind(c.expected, 0), 0u) << r.error();
  }
}

// Every position these files hold lies within the room's bound, 10000 (metres; pixels for a screen point)
// each way, at the bound included; one past it is refused with its file and line. Times and turns are not
// positions.
TEST(SimFiles, PositionsLieWithinTheRoom) {
  // These helpers take the error without checking that parsing failed, so use them only for input
  // that must be refused. Accepted input is checked directly with EXPECT_TRUE.
  auto room = [](const std::string& text) { return ParseRoom(text, "r.room").error(); };
  auto trajectory = [](const std::string& text) { return TrajectoryDriver::Parse(text, "t.tum").error(); };
  auto script = [](const std::string& text) { return ParseVisitorScript(text, "v.txt").error(); };
  EXPECT_TRUE(ParseRoom("floor -10000 -1 10000 1\nsurface shelf 0 0 1 1 10000\n", "r.room"));
  EXPECT_TRUE(TrajectoryDriver::Parse("0 10000 -10000 0 0 0 0 1\n1e9 0 0 0 0 0 0 1\n", "t.tum"));
  EXPECT_TRUE(ParseVisitorScript("1e6 tap 10000 -10000\n", "v.txt"));
  // The text starts with the quote that closes the offending value, which each expectation puts in
  // front of it exactly as the file spells it.
  const std::string outside = "' lies outside the room (every position lies within 10000 of its origin)";
  // 1e20 fits in a float, so it passes the "too large for a float" check and only the room's bound
  // stops it.
  EXPECT_EQ(room("floor -3 -3 3 1e20\n"), "r.room:1: '1e20" + outside);
  EXPECT_EQ(room("floor -3 -3 3 3\nsurface desk 1 1 2 2 10000.5\n"), "r.room:2: '10000.5" + outside);
  EXPECT_EQ(room("floor -20000 -3 3 3\n"), "r.room:1: '-20000" + outside);
  EXPECT_EQ(trajectory("0 0 0 0 0 0 0 1\n1 0 0 1e20 0 0 0 1\n"), "t.tum:2: '1e20" + outside);
  EXPECT_EQ(script("0 tap 5 1e20\n"),
            "v.txt:1: tap at '1e20': a screen point lies within 10000 pixels of the screen's corner");
}

TEST(ScriptedDriver, LooksFromWaypointsInTimeOrder) {
  ScriptedDriver driver;
  // The later waypoint is added first on purpose: the driver has to order them by time, not by
  // call.
  driver.LookFrom(2.0, {0, 1.5f, 2}, {0, 0, 4}).LookFrom(0.0, {0, 1.5f, 0}, {0, 0, 2});
  Pose p = driver.PoseAt(1.0);
  EXPECT_NEAR(p.position.z, 1.0f, 1e-5f);
  // Halfway, the eye is at (0, 1.5, 1) looking at (0, 0, 3). The direction (0, -1.5, 2) has length
  // 2.5, so forward is (0, -0.6, 0.8), clear of both limits.
  EXPECT_LT(p.Forward().y, -0.5f);  // looking down toward the floor ahead
  EXPECT_GT(p.Forward().z, 0.5f);
}

TEST(LightPreset, NamesParseAndUnknownOnesFail) {
  EXPECT_EQ(*ParseLightPreset("window"), LightPreset::Window);
  EXPECT_EQ(*ParseLightPreset("evening"), LightPreset::Evening);
  EXPECT_EQ(*ParseLightPreset("default"), LightPreset::Default);
  // Preset names are case-sensitive.
  auto bad = ParseLightPreset("Window");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "unknown light preset 'Window' (known: default, window, evening)");
}

class InstallDeviceTest : public testing::WorldFixture {};

TEST_F(InstallDeviceTest, InstallsEveryServiceAndUninstallsOnDestruction) {
  auto device = InstallDevice(*world, DeviceOptions{});
  ASSERT_TRUE(device) << device.error();
  // A borrowed pointer; the result keeps ownership, so d must not be used after the reset below.
  SimDevice* d = device->get();
  EXPECT_EQ(world->GetService<ARSessionService>(), d);
  EXPECT_EQ(world->GetService<ARPlaneManager>(), d);
  EXPECT_EQ(world->GetService<ARRaycastManager>(), d);
  EXPECT_EQ(world->GetService<ARCameraManager>(), d);
  EXPECT_EQ(world->GetService<ARAnchorManager>(), &d->Anchors());
  EXPECT_EQ(d->GetRoom().name, "default");
  // The arrow reaches through the result to the owning pointer inside it, so this destroys the
  // device.
  device->reset();
  EXPECT_EQ(world->GetService<ARRaycastManager>(), nullptr);
  EXPECT_EQ(world->GetService<ARAnchorManager>(), nullptr);
  // A hook left behind would call into the destroyed device during these steps.
  Step(2);  // the frame hook is gone with it
}

TEST_F(InstallDeviceTest, BadOptionsFailNamingTheFile) {
  DeviceOptions badRoom;
  // After the keyword the line has a name and four numbers, which is the "found 5 fields" in the
  // message; the height is absent.
  badRoom.roomFile = WriteTemp("bad.room", "floor -3 -3 3 3\nsurface desk 1 1 2 2\n");
  auto a = InstallDevice(*world, badRoom);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(),
            "room: " + badRoom.roomFile +
                ":2: surface needs a name and 5 values (NAME MINX MINZ MAXX MAXZ HEIGHT), found 5 fields");

  DeviceOptions badTrajectory;
  badTrajectory.trajectoryFile = WriteTemp("bad.tum", "0 0 1.5 0 0 0 0 1\n0.5 0 1.5 nan 0 0 0 1\n");
  auto b = InstallDevice(*world, badTrajectory);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error(), "trajectory: " + badTrajectory.trajectoryFile + ":2: 'nan' is not a finite number");

  DeviceOptions badLight;
  badLight.lightPreset = "noon";
  auto c = InstallDevice(*world, badLight);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), "light: unknown light preset 'noon' (known: default, window, evening)");
  // Checked after all three failures, so a bad room, trajectory or light must each leave the world
  // without the service.
  EXPECT_EQ(world->GetService<ARRaycastManager>(), nullptr);  // nothing was installed
}

TEST_F(InstallDeviceTest, TrajectoryMovesTheMainCamera) {
  SceneObject& cam = world->CreateObject("cam");
  cam.SetTag("MainCamera");
  cam.AddComponent<Camera>();
  DeviceOptions options;
  options.roomFile = WriteTemp("good.room", "room studio\nfloor -2 -2 2 2\n");
  // x runs from 0 to 1 in one second. The stamps start at 100, so the camera only moves at once if
  // playback counts from the first pose.
  options.trajectoryFile = WriteTemp("good.tum", "100 0 1.5 0 0 0 0 1\n101 1 1.5 0 0 0 0 1\n");
  // The local result owns the device and has to stay alive while the steps run, since destroying
  // it removes the frame hook.
  auto device = InstallDevice(*world, options);
  ASSERT_TRUE(device) << device.error();
  EXPECT_EQ((*device)->GetRoom().name, "studio");
  Step(5, 0.1f);  // half a second of device time
  EXPECT_NEAR(cam.Position().x, 0.5f, 1e-4f);
  // Fifteen steps make 1.5 s, half a second past the end of the one-second trajectory.
  Step(10, 0.1f);
  EXPECT_NEAR(cam.Position().x, 1.0f, 1e-6f);  // held at the last pose
}

}  // namespace
}  // namespace pw::sim
