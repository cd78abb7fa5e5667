// The importer's pictures: names in the bitmap font's letters draw as they always have, byte for byte; any
// other name draws through the text engine in its own script, not as question marks.
#include "importer/Drawing.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/assets/Sha256.h"

namespace pw::importer {
namespace {

std::string Digest(const Canvas& c) {
  return Sha256Hex(std::string_view(reinterpret_cast<const char*>(c.Pixels().data()), c.Pixels().size()));
}

constexpr Rgb kShirt{200, 30, 40};
constexpr Rgb kGround{236, 236, 230};

TEST(Drawing, LatinNamesDrawAsTheyAlwaysHave) {
  // The digests of the pictures as the bitmap font drew them before the text engine drew other names.
  EXPECT_EQ(Digest(DrawPortrait("Yannick S\xC3\xB6rensby", 9, kShirt, kGround)),
            "e74e35455d28ff4d3d96a3f6680826cf550079d5cc88a70b0e496a7d9f63896b");
  EXPECT_EQ(Digest(DrawHotspotCard(kShirt, "12'", "KEY PASS TO THE WING")),
            "48b45fec03e9da7369493ff4ea6939215ca6e5b3daccef2401e2966ddd694aef");
  EXPECT_EQ(Digest(DrawFinalCard(kShirt, "FULL TIME", "2-1", "Harbour City - Millbrook Athletic")),
            "8350dde61c0f277d34a7280aad2dd332bdf22ce8d0ffad8c84dfcac6895eecc0");
}

// Pixels of neither the picture's ground nor its text: the text engine's smoothed edges, which the bitmap
// font, all whole pixels of one colour, never makes. Counted in rows [y0, y1).
int SmoothedPixels(const Canvas& c, int y0, int y1, Rgb ground, Rgb ink) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < c.Width(); ++x) {
      const Rgb p = c.At(x, y);
      auto is = [&](Rgb q) { return p.r == q.r && p.g == q.g && p.b == q.b; };
      n += is(ground) || is(ink) ? 0 : 1;
    }
  return n;
}

TEST(Drawing, ANameInAnotherScriptDrawsInItsOwnLettersNotAsQuestionMarks) {
  const Rgb white{255, 255, 255};
  const Rgb cardGround = Shade(kShirt, 0.45);
  struct Case {
    const char* what;
    Canvas picture;
    Canvas asBefore;  // the text folded to the bitmap font, as it was drawn before: question marks
    int y0, y1;       // the rows of the text
    Rgb ground, ink;
  };
  const std::string korean = "항구시티 - 밀브룩 애슬레틱";
  const std::string arabic = "مدينة الميناء - النجم الساطع";
  const std::string chinese = "港城队 进球";
  const std::string thai = "ธีรศิลป์ แดงดา";
  const Case cases[] = {
      {"a Korean final card", DrawFinalCard(kShirt, "FULL TIME", "2-1", korean),
       DrawFinalCard(kShirt, "FULL TIME", "2-1", FoldForFont(korean)), 140, 186, cardGround, white},
      {"an Arabic final card", DrawFinalCard(kShirt, "FULL TIME", "2-1", arabic),
       DrawFinalCard(kShirt, "FULL TIME", "2-1", FoldForFont(arabic)), 140, 186, cardGround, white},
      {"a Chinese hotspot card", DrawHotspotCard(kShirt, "12'", chinese),
       DrawHotspotCard(kShirt, "12'", FoldForFont(chinese)), 70, 140, kShirt, white},
      {"a Thai portrait", DrawPortrait(thai, 10, kShirt, kGround),
       DrawPortrait(FoldForFont(thai), 10, kShirt, kGround), 48, 86, kShirt, white},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(c.picture.Pixels(), c.asBefore.Pixels()) << "drawn as question marks";
    EXPECT_GT(SmoothedPixels(c.picture, c.y0, c.y1, c.ground, c.ink), 20) << "not drawn by the text engine";
  }
  EXPECT_EQ(Initials("손흥민"), "손");
  EXPECT_EQ(Initials(" 三笘 薫 "), "三\u200C薫");
  EXPECT_EQ(Initials("ธีรศิลป์ แดงดา"), "ธ\u200Cด");
  EXPECT_EQ(Initials("كريم الحداد"), "ك\u200Cح");
  EXPECT_EQ(Initials("Son Heung-min"), "SH");
}

}  // namespace
}  // namespace pw::importer
