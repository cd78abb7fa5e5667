/*
 * Checks what records derive from their authored fields: z changes sign, arrows and labels drop to
 * height 0, a label turns by 360 minus its authored angle, and a distance prints with the current
 * decimal separator.
 */
#include <gtest/gtest.h>

#include "content/Records.h"
#include "platform/core/NumberFormat.h"

namespace pw {
namespace {

TEST(Records, ArrowDerivedValues) {
  ArrowData a{4.0f, 1.5f, 3.0f};
  EXPECT_EQ(a.GetY(), 0.0f);  // the marker alone stands at y
  EXPECT_EQ(a.GetZ(), -3.0f);
}

TEST(Records, DistanceDerivedValues) {
  DistanceData d(16.5f, 10.0f, 2.0f, 20.0f, 30.0f);
  EXPECT_EQ(d.getDistance(), "16.5m");
  EXPECT_EQ(d.getLocalPosition(), Vec3(10.0f, 0.0f, -20.0f));  // authored height ignored
  EXPECT_EQ(d.getLocalRotation(), Vec3(0.0f, 330.0f, 0.0f));
  EXPECT_EQ(DistanceData(0, 0, 0, 0, 0).getDistance(), "0m");
  EXPECT_EQ(DistanceData(12.3456789f, 0, 0, 0, 0).getDistance(), "12.34568m");
  // 360 - 0 stays 360 and does not wrap to 0.
  EXPECT_EQ(DistanceData(0, 0, 0, 0, 0).getLocalRotation().y, 360.0f);
  EXPECT_EQ(DistanceData(0, 0, 0, 0, 90).getLocalRotation().y, 270.0f);
  // The separator is shared state that even existing records follow, so it is put back afterwards
  // for later tests.
  SetDecimalSeparator(",");
  EXPECT_EQ(d.getDistance(), "16,5m");
  SetDecimalSeparator(".");
}

TEST(Records, HotspotAndPlayerDerivedValues) {
  HotspotData h;
  h.z = 8;
  h.xTrigger = 4;
  h.zTrigger = 6;
  EXPECT_EQ(h.GetZ(), -8.0f);
  EXPECT_EQ(h.GetXTrigger(), 4.0f);
  EXPECT_EQ(h.GetZTrigger(), -6.0f);
  PlayerData p;
  p.x = -3;
  p.z = 12;
  EXPECT_EQ(FieldPoint(p.x, 0, p.z), Vec3(-3, 0, -12));
  EXPECT_EQ(p.GetZ(), -12.0f);
  p.name = "m0/player/1";
  EXPECT_EQ(p.ToString(), "m0/player/1 (PlayerData)");
}

}  // namespace
}  // namespace pw
