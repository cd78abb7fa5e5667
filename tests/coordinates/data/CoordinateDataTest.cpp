/*
 * Checks how a CoordinateData entry is read through its accessors: what kind of picture its image
 * URL names, the resource names cut from its URLs, and its numbers as floats in field space.
 * Negation, rotation and narrowing happen in the getters, so the tests set fields directly and
 * compare what comes back. An absent text differs from an empty one in classification and card
 * comparison, though both give an empty resource name.
 */
#include "coordinates/CoordinateData.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pw {
namespace {

CoordinateData Entry(std::optional<std::string> imageURL, bool hotspot = false) {
  CoordinateData entry;
  entry.imageURL = std::move(imageURL);
  entry.hotspot = hotspot;
  return entry;
}

TEST(CoordinateData, ClassifiesEntriesByImageUrlAndHotspotFlag) {
  // No row expects both answers. A URL containing "marking-" is a distance label whatever the
  // flag; of the rest, an entry is a player only if it has a URL, is no hotspot and lacks the
  // circle and nametag fragments. So "p7.png" is a player until its hotspot flag is set.
  struct Case {
    std::optional<std::string> imageURL;
    bool hotspot;
    bool player;
    bool distance;
  };
  const Case cases[] = {
      {"marking-12.png", false, false, true},
      {"player-circle.png", false, false, false},
      {"p7-nametag.png", false, false, false},
      {"p7.png", false, true, false},
      {"p7.png", true, false, false},
      {"", false, true, false},  // empty: a player frame, never a distance label
      {"", true, false, false},
      {"Marking-3.png", false, true, false},  // case-sensitive
      {"Player-Circle.png", false, true, false},
      {"p7-NAMETAG.png", false, true, false},
      {"fieldmarking-3.png", false, false, true},  // anywhere in the text
      {"marking-3.png", true, false, true},        // the hotspot flag does not matter to distance labels
      {"marking", false, true, false},             // the fragment needs its dash
      {std::nullopt, false, false, false},         // absent: names no picture, so nothing at all
      {std::nullopt, true, false, false},
  };
  for (const Case& c : cases) {
    const CoordinateData entry = Entry(c.imageURL, c.hotspot);
    const std::string label = c.imageURL.value_or("<absent>") + (c.hotspot ? " hotspot" : "");
    EXPECT_EQ(entry.IsPlayerData(), c.player) << label;
    EXPECT_EQ(entry.IsDistanceInfo(), c.distance) << label;
    EXPECT_EQ(entry.GetHotspot(), c.hotspot) << label;
  }
}

TEST(CoordinateData, ResourceNamesAreThePartBeforeTheFirstFullStop) {
  struct Case {
    std::optional<std::string> text;
    std::string name;
  };
  const Case cases[] = {
      {"goal.png", "goal"}, {"a.b.png", "a"},   {".png", ""}, {"goal", "goal"}, {"", ""},
      {"goal.", "goal"},    {std::nullopt, ""},
  };
  for (const Case& c : cases) {
    CoordinateData entry;
    entry.imageURL = c.text;
    entry.audio_url = c.text;
    const std::string label = c.text.value_or("<absent>");
    EXPECT_EQ(entry.GetPlayerImageAssetName(), c.name) << label;
    EXPECT_EQ(entry.GetAudioResName(), c.name) << label;
    // ResourceName takes the text itself, so the absent case goes through the getters only, which
    // give an empty name.
    if (c.text) {
      EXPECT_EQ(ResourceName(*c.text), c.name) << label;
    }
  }
}

TEST(CoordinateData, ResourceNamesOfImageAndAudioAreIndependent) {
  CoordinateData entry;
  // Different texts expose a getter that reads the other field; the table above sets both fields
  // alike.
  entry.imageURL = "goal.png";
  entry.audio_url = "narration.ogg";
  EXPECT_EQ(entry.GetPlayerImageAssetName(), "goal");
  EXPECT_EQ(entry.GetAudioResName(), "narration");
}

TEST(CoordinateData, FieldSpaceNegatesZAndTurnsTheHeading) {
  CoordinateData entry;
  entry.x = 1.5;
  entry.z = 3;
  entry.rotatey = 90;
  EXPECT_FLOAT_EQ(entry.GetX(), 1.5f);
  EXPECT_FLOAT_EQ(entry.GetZ(), -3.0f);
  // The heading is 360 minus rotatey with no wrap into one turn: 90 gives 270, 0 gives 360 rather
  // than 0, and -45 gives 405.
  EXPECT_FLOAT_EQ(entry.GetRotateY(), 270.0f);

  entry.rotatey = 0;
  EXPECT_FLOAT_EQ(entry.GetRotateY(), 360.0f);
  entry.rotatey = -45;
  EXPECT_FLOAT_EQ(entry.GetRotateY(), 405.0f);
  entry.z = -2.25;
  EXPECT_FLOAT_EQ(entry.GetZ(), 2.25f);
}

// Comparisons are exact here, not approximate: the double 0.1 and 0.1f differ, so a getter that
// returned the double unchanged would fail.
TEST(CoordinateData, NumbersAreReducedToFloatBeforeTheyAreUsed) {
  CoordinateData entry;
  entry.x = 0.1;
  entry.y = 2.5;
  entry.z = 0.1;
  entry.rotatex = 10;
  entry.rotatey = 0.1;
  entry.rotatez = 30;
  entry.width = 4;
  entry.height = 5;
  entry.distance = 16.5;
  EXPECT_EQ(entry.GetX(), 0.1f);  // the float nearest 0.1, not the double
  EXPECT_EQ(entry.GetZ(), -0.1f);
  EXPECT_EQ(entry.GetRotateY(), 360.0f - 0.1f);
  EXPECT_EQ(entry.GetY(), 2.5f);
  EXPECT_EQ(entry.GetRotateX(), 10.0f);
  EXPECT_EQ(entry.GetRotateZ(), 30.0f);
  EXPECT_EQ(entry.GetWidth(), 4.0f);
  EXPECT_EQ(entry.GetHeight(), 5.0f);
  EXPECT_EQ(entry.GetDistance(), 16.5f);
}

TEST(CoordinateData, SameCardComparesImageUrlsExactly) {
  EXPECT_TRUE(Entry("p7.png").IsSameCard(Entry("p7.png")));
  EXPECT_TRUE(Entry("").IsSameCard(Entry("")));
  EXPECT_FALSE(Entry("p7.png").IsSameCard(Entry("P7.png")));
  EXPECT_FALSE(Entry("p7.png").IsSameCard(Entry("p7.png ")));
  EXPECT_FALSE(Entry("").IsSameCard(Entry(std::nullopt)));
  EXPECT_FALSE(Entry(std::nullopt).IsSameCard(Entry("")));
  // Two entries without a URL are not the same card, so this is not plain optional equality, which
  // holds for two empty optionals.
  EXPECT_FALSE(Entry(std::nullopt).IsSameCard(Entry(std::nullopt)));
}

TEST(CoordinateData, TextAccessorsTellAbsentFromEmpty) {
  CoordinateData entry;
  entry.imageURL = "";
  entry.playerName = "Kai";
  EXPECT_EQ(entry.GetImageUrl(), std::optional<std::string>(""));
  EXPECT_EQ(entry.GetPlayerName(), std::optional<std::string>("Kai"));
  EXPECT_FALSE(entry.GetAudioUrl().has_value());
  EXPECT_FALSE(entry.GetMessage().has_value());
}

}  // namespace
}  // namespace pw
