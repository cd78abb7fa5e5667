/*
 * Checks that presses, releases and touches take effect at the next BeginFrame and that their
 * down, up and began states last a single frame.
 */
#include <gtest/gtest.h>

#include "platform/shell/Input.h"

namespace pw {
namespace {

TEST(Input, KeyWentDownForExactlyOneFrame) {
  Input in;
  in.PressKey(Key::Escape);
  in.BeginFrame();
  EXPECT_TRUE(in.GetKeyDown(Key::Escape));
  EXPECT_TRUE(in.GetKey(Key::Escape));
  in.BeginFrame();
  EXPECT_FALSE(in.GetKeyDown(Key::Escape));
  EXPECT_TRUE(in.GetKey(Key::Escape));
  in.ReleaseKey(Key::Escape);
  in.BeginFrame();
  EXPECT_TRUE(in.GetKeyUp(Key::Escape));
  EXPECT_FALSE(in.GetKey(Key::Escape));
}

TEST(Input, TouchBeginsInOneFrameOnly) {
  Input in;
  in.TouchDown(0, {10, 20});
  in.TouchUp(0);  // a tap shorter than a frame
  in.BeginFrame();
  ASSERT_EQ(in.TouchCount(), 1);
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Began);
  // The finger was already up before the first frame, yet the end waits for the second, so a short
  // tap still shows as Began once.
  in.BeginFrame();
  ASSERT_EQ(in.TouchCount(), 1);
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);
  in.BeginFrame();
  EXPECT_EQ(in.TouchCount(), 0);
}

}  // namespace
}  // namespace pw
