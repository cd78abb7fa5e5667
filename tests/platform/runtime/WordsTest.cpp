#include "platform/core/Words.h"

#include <gtest/gtest.h>

#include <string_view>

namespace pw {
namespace {

TEST(ClosestWord, NamesTheKnownWordAMisspellingMeant) {
  constexpr std::string_view kSprite[] = {"texture", "textureRect", "rect"};
  constexpr std::string_view kTypes[] = {"ArrowsData",  "DistancesData", "FinalCardData",
                                         "HotspotData", "PlayerData",    "Texture"};
  constexpr std::string_view kLabels[] = {"hotspot", "player", "m0", "m12"};
  struct Case {
    std::string_view word;
    std::span<const std::string_view> known;
    const char* meant;  // nullptr: nothing near
  } cases[] = {
      {"texturerect", kSprite, "textureRect"},  // case only
      {"TEXTURE", kSprite, "texture"},
      {"textureRects", kSprite, "textureRect"},  // one letter more
      {"txeture", kSprite, "texture"},           // two letters swapped
      {"PlayerDatas", kTypes, "PlayerData"},
      {"HotSpotData", kTypes, "HotspotData"},
      {"players", kLabels, "player"},
      {"hotpsot", kLabels, "hotspot"},
      {"m1", kLabels, nullptr},    // a two-letter word is near every short word
      {"m012", kLabels, "m12"},    // one edit for four letters
      {"ball", kLabels, nullptr},  // nothing near
      {"rct", kSprite, "rect"},
      {"xyz", kSprite, nullptr},
      {"player", kLabels, nullptr},  // known: nothing to suggest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    auto meant = ClosestWord(c.word, c.known);
    if (c.meant == nullptr) {
      EXPECT_FALSE(meant) << *meant;
    } else {
      ASSERT_TRUE(meant);
      EXPECT_EQ(*meant, c.meant);
    }
  }
}

}  // namespace
}  // namespace pw
