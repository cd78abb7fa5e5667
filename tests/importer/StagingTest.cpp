#include <gtest/gtest.h>

#include "importer/Staging.h"
#include "tests/importer/ImportSupport.h"

namespace pw::importer::test {
namespace {

// A goal made by hand: the ball straight up the middle from 30 m out of its own half to the goal, the shot
// where it starts, and players around the way: on it, beside it, far from it, and two on one spot.
TEST(Staging, PortraitsStepOffThePathAsLittleAsTheyCan) {
  GoalStory story;
  story.ballPath = {{30, 34}, {105, 34}};
  StoryMoment shot;
  shot.kind = MomentKind::Shot;
  shot.title = "Shot";
  story.moments = {shot};
  story.players = {{"On the path", 9, true, false, {60, 34}},
                   {"Beside it", 4, false, false, {70, 37}},
                   {"Far from it", 7, true, false, {60, 50}},
                   {"On the same spot", 5, false, false, {60, 34}}};
  const StageOptions options{"S1", kDefaultScale, PitchSize{}};
  auto m = LayOut(story, options);
  ASSERT_TRUE(m) << m.error();
  ExpectWalkable(*m);
  ASSERT_EQ(m->players.size(), 4u);
  auto moved = [&](std::size_t n) {
    return Distance(m->players[n].at, ToAuthored(story.players[n].at, options));
  };
  // The path runs along authored x = 0: half a board and an arrow's width is 0.62 from it.
  EXPECT_NEAR(moved(0), 0.62, 0.003) << "straight to the side";
  EXPECT_NEAR(std::fabs(m->players[0].at.x), 0.62, 0.003);
  EXPECT_NEAR(moved(1), 0.62 - 0.3, 0.003) << "the rest of the way out";
  EXPECT_LT(m->players[1].at.x, 0.0) << "on its own side";
  EXPECT_EQ(moved(2), 0.0);
  EXPECT_NEAR(moved(3), 0.62, 0.003) << "the other side, clear of the first";
  EXPECT_GE(Distance(m->players[3].at, m->players[0].at), 0.5);

  // One who stood where the shot's marker goes keeps as clear of it as of the path; nothing else moves.
  ASSERT_EQ(m->hotspots.size(), 1u);
  const AuthoredPoint marker = m->hotspots[0].marker;
  story.players.push_back({"On the marker",
                           8,
                           true,
                           false,
                           {options.pitch.length / 2 + marker.z / options.scale,
                            options.pitch.width / 2 - marker.x / options.scale}});
  auto again = LayOut(story, options);
  ASSERT_TRUE(again) << again.error();
  ASSERT_EQ(again->players.size(), 5u);
  EXPECT_EQ(again->hotspots[0].marker.x, marker.x);
  for (std::size_t n = 0; n < 4; ++n) EXPECT_EQ(Distance(again->players[n].at, m->players[n].at), 0.0) << n;
  EXPECT_GE(Distance(again->players[4].at, marker), 0.62);
  EXPECT_LT(Distance(again->players[4].at, marker), 0.62 + 0.01);
}

}  // namespace
}  // namespace pw::importer::test
