// Printed start links: the deep link each match gets, its QR code read back by a real decoder (zbarimg), the
// sheet, and what is refused.
#include "content/StartLinks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/media/Png.h"
#include "platform/media/QrCode.h"
#include "tests/support/ContentRoot.h"

namespace pw {
namespace {

namespace fs = std::filesystem;
using testing::ContentRoot;

// The tests copy this sample into a scratch root before they change anything, so the files under
// PW_DATA_DIR stay as they are.
const fs::path kSample = fs::path(PW_DATA_DIR) / "content";

// What zbarimg reads in a picture: the texts of the codes it finds, one per line (empty: none).
std::string Decode(const fs::path& picture) {
  // The single quotes keep spaces in the path from splitting it for the shell. With stderr
  // discarded, a picture without a code and a shell that finds no zbarimg both give an empty
  // string, which no expected link equals.
  const std::string command = "zbarimg -q --raw '" + picture.string() + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "(zbarimg could not be started)";
  std::string out;
  // fgets fills at most 511 characters a turn, so a longer line arrives in pieces and the loop
  // joins them.
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The SVG's dark modules drawn as pixels (its path is runs "Mx yhWv1h-Wz"), so the decoder can read it too.
void RasterizeSvg(const std::string& svg, const fs::path& png) {
  std::smatch box;
  // An ASSERT here leaves only this helper, not the calling test. The caller then goes on to
  // Decode, which finds no picture and fails there as well.
  ASSERT_TRUE(std::regex_search(svg, box, std::regex("viewBox=\"0 0 (\\d+) (\\d+)\"")));
  const int side = std::stoi(box[1]);
  constexpr int kScale = 6;
  const int pixels = side * kScale;
  // Every byte starts at 255, which is opaque white. A side of 33 modules gives 198 pixels a side
  // and 198 * 198 * 4 = 156816 bytes.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(pixels * pixels) * 4u, 255);
  // One run is a bar one module high: "M4 4h7v1h-7z" starts at column 4 of row 4 and covers
  // columns 4 to 10, which become pixels 24 to 65 across and 24 to 29 down.
  const std::regex run("M(\\d+) (\\d+)h(\\d+)v1h-(\\d+)z");
  int runs = 0;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), run); it != std::sregex_iterator();
       ++it, ++runs) {
    const int x0 = std::stoi((*it)[1]), y0 = std::stoi((*it)[2]), w = std::stoi((*it)[3]);
    // The way back must be as long as the way out, or the path would not close as the rectangle
    // that is drawn below.
    ASSERT_EQ(w, std::stoi((*it)[4]));
    // A run past the right edge would spill into the next pixel row, since the buffer is one flat
    // array.
    ASSERT_LE(x0 + w, side);
    for (int y = y0 * kScale; y < (y0 + 1) * kScale; ++y)
      for (int x = x0 * kScale; x < (x0 + w) * kScale; ++x) {
        // Four bytes a pixel, row by row: with 198 pixels a side, pixel (24, 24) starts at (24 *
        // 198 + 24) * 4 = 19104.
        const auto at =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels) + static_cast<std::size_t>(x)) *
            4u;
        // Only red, green and blue go to 0; the fourth byte stays 255, so the module is opaque
        // black.
        rgba[at] = rgba[at + 1] = rgba[at + 2] = 0;
      }
  }
  // Without this, a path written in another form would leave a white picture and show up only as a
  // code that does not decode.
  ASSERT_GT(runs, 0);
  auto encoded = EncodePng(rgba, pixels, pixels, RowOrder::TopDown);
  ASSERT_TRUE(encoded) << encoded.error();
  // The stream is a temporary, closed at the end of the statement, so the whole file is on disk
  // before zbarimg opens it.
  std::ofstream(png, std::ios::binary)
      .write(reinterpret_cast<const char*>(encoded->data()), static_cast<std::streamsize>(encoded->size()));
}

TEST(StartLink, IsThePagesAddressWithSceneAndMatch) {
  struct Case {
    const char* base;
    const char* match;
    const char* link;  // nullptr: refused, with `why` in the error
    const char* why;
  };
  // The separator depends on how the base ends: "/play/" gets "?scene=", a base with a query gets
  // "&scene=", and one ending in "?" or "&" gets no second separator. In the refused rows `why`
  // need only be a part of the error.
  const Case cases[] = {
      {"https://club.example/play/", "m0", "https://club.example/play/?scene=kelo&match=m0", nullptr},
      {"https://club.example/play/index.html", "A12",
       "https://club.example/play/index.html?scene=kelo&match=A12", nullptr},
      {"http://127.0.0.1:8790/?content=https://cdn.example/c/", "m_1.b-2",
       "http://127.0.0.1:8790/?content=https://cdn.example/c/&scene=kelo&match=m_1.b-2", nullptr},
      {"https://club.example/?", "m0", "https://club.example/?scene=kelo&match=m0", nullptr},
      // A link is ASCII, so every reader decodes it alike: other bytes are percent-encoded.
      {"https://verein.example/spiel-\xC3\xBC/", "m0",
       "https://verein.example/spiel-%C3%BC/?scene=kelo&match=m0", nullptr},
      {"https://club.example/?a=1&", "m0", "https://club.example/?a=1&scene=kelo&match=m0", nullptr},
      {"club.example/play/", "m0", nullptr, "is not an http:// or https:// address"},
      {"pitchwalk://open", "m0", nullptr, "is not an http:// or https:// address"},
      {"https://club.example/play/#top", "m0", nullptr, "fragment"},
      {"https://club.example/ play/", "m0", nullptr, "space or a control character"},
      {"https://club.example/?scene=kelo", "m0", nullptr, "names a scene or a match"},
      {"https://club.example/?x=1&match=m3", "m0", nullptr, "names a scene or a match"},
      {"https://club.example/", "m 1", nullptr, "cannot be written in a link"},
      {"https://club.example/", "m1&x=2", nullptr, "cannot be written in a link"},
      {"https://club.example/", "..", nullptr, "cannot be written in a link"},
      {"https://club.example/", "", nullptr, "cannot be written in a link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " / " + c.match);
    auto link = MatchStartLink(c.base, c.match);
    if (c.link) {
      ASSERT_TRUE(link) << link.error();
      EXPECT_EQ(*link, c.link);
    } else {
      ASSERT_FALSE(link);
      EXPECT_NE(link.error().find(c.why), std::string::npos) << link.error();
    }
  }
}

TEST(QrCodeText, DecodesToTheTextByteForByte) {
  ContentRoot scratch;
  // Case, a query and percent escapes survive.
  const std::string text = "https://Club.example/P?scene=kelo&match=M12%20b&x=%C3%A9";
  auto code = QrCode::Encode(text);
  ASSERT_TRUE(code) << code.error();
  auto png = code->Png(4);
  ASSERT_TRUE(png) << png.error();
  const fs::path file = scratch.Path() / "code.png";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  EXPECT_EQ(Decode(file), text);

  EXPECT_FALSE(QrCode::Encode(""));
  // The explicit length keeps the zero byte in the string; built from the literal alone it would
  // end at "a" and be an ordinary text.
  EXPECT_FALSE(QrCode::Encode(std::string("a\0b", 3)));
  // Lower-case letters need byte mode, where the largest QR code holds 2953 bytes, so 4000 cannot
  // fit at any size.
  auto tooLong = QrCode::Encode(std::string(4000, 'x'));
  ASSERT_FALSE(tooLong);
  EXPECT_NE(tooLong.error().find("too long"), std::string::npos) << tooLong.error();
}

TEST(StartLinks, EachMatchGetsItsLinkACodeThatDecodesToItAndASheet) {
  ContentRoot root;
  ContentRoot::CopyFrom(kSample, root);
  // m12's card: a title that HTML must escape, and a sprite that is part of its picture.
  root.AddFile("m12/finalcard.json",
               R"({"finalCardSprite": {"texture": "m12/finalcard.png", "textureRect": [10, 20, 100, 50]},)"
               R"( "title": "Derby <night> & \"day\"", "content": "x"})");
  // The catalog lists files with their size and hash, so it is written after the last file has
  // changed.
  root.WriteCatalog();
  ContentRoot out;
  const fs::path dir = out.Path() / "sheets";
  auto read = [&out](const std::string& path) { return out.Read("sheets/" + path); };
  // The empty third field names no match and so asks for all of them. The output folder does not
  // exist yet; the call has to create it.
  auto sheets = WriteStartLinks({root.Root(), "https://club.example/play/", "", dir.string()});
  ASSERT_TRUE(sheets) << sheets.error();
  ASSERT_EQ(sheets->size(), 2u);
  for (const StartLinkSheet& sheet : *sheets) {
    SCOPED_TRACE(sheet.match);
    const fs::path folder = dir / sheet.match;
    EXPECT_EQ(sheet.folder, folder.string());
    EXPECT_EQ(sheet.link, "https://club.example/play/?scene=kelo&match=" + sheet.match);
    EXPECT_EQ(read(sheet.match + "/link.txt"), sheet.link + "\n");
    EXPECT_EQ(Decode(folder / "qr.png"), sheet.link);
    // The vector code is checked by the same decoder as the PNG: its runs are drawn to a picture
    // of their own beside the written files.
    RasterizeSvg(read(sheet.match + "/qr.svg"), folder / "svg-drawn.png");
    EXPECT_EQ(Decode(folder / "svg-drawn.png"), sheet.link);
    const std::string html = read(sheet.match + "/sheet.html");
    EXPECT_NE(html.find(read(sheet.match + "/qr.svg")), std::string::npos) << "the sheet holds the code";
    EXPECT_NE(html.find("src=\"finalcard.png\""), std::string::npos);
    // In HTML the link's "&" must read "&amp;", as in "?scene=kelo&amp;match=m0". In a
    // regex_replace format only "$" is special, so "&amp;" goes in literally.
    EXPECT_NE(html.find(std::regex_replace(sheet.link, std::regex("&"), "&amp;")), std::string::npos);
  }
  EXPECT_EQ((*sheets)[0].title, "Full time: Harbour City 2-1 Millbrook Athletic");
  // The returned title is the raw text; only the sheet's HTML carries the escaped form.
  EXPECT_EQ((*sheets)[1].title, "Derby <night> & \"day\"");
  const std::string m12 = read("m12/sheet.html");
  EXPECT_NE(m12.find("<h1>Derby &lt;night&gt; &amp; &quot;day&quot;</h1>"), std::string::npos) << m12;
  EXPECT_EQ(m12.find("<night>"), std::string::npos);
  const std::string picture = read("m12/finalcard.png");
  // The size must be that of the sprite's textureRect, 100 by 50, which shows that the part was
  // cut out and not the whole picture copied.
  auto card = DecodePngImage({reinterpret_cast<const std::uint8_t*>(picture.data()), picture.size()}, "card");
  ASSERT_TRUE(card) << card.error();
  EXPECT_EQ(card->width, 100);
  EXPECT_EQ(card->height, 50);
}

TEST(StartLinks, OneMatchAMatchWithoutACardAndWhatWritesNothing) {
  ContentRoot root;
  ContentRoot::CopyFrom(kSample, root);
  root.RemoveAsset("m0finalcard");
  root.WriteCatalog();
  ContentRoot out;
  const fs::path dir = out.Path() / "one";
  auto one = WriteStartLinks({root.Root(), "https://club.example/", "m0", dir.string()});
  ASSERT_TRUE(one) << one.error();
  ASSERT_EQ(one->size(), 1u);
  // Without a card the match's own name serves as title, in the result and in the sheet's heading.
  EXPECT_EQ((*one)[0].title, "m0");
  EXPECT_FALSE((*one)[0].picture);
  EXPECT_FALSE(fs::exists(dir / "m0/finalcard.png"));
  EXPECT_FALSE(fs::exists(dir / "m12"));
  EXPECT_NE(out.Read("one/m0/sheet.html").find("<h1>m0</h1>"), std::string::npos);

  // A damaged card of one match: nothing at all is written, and the error names the match and its card.
  root.OverwriteOnly("m12/finalcard.png", "not a picture");
  // m0 is still intact here, so the folder's absence shows that a good match is not written ahead
  // of a bad one either.
  const fs::path none = out.Path() / "none";
  auto damaged = WriteStartLinks({root.Root(), "https://club.example/", "", none.string()});
  ASSERT_FALSE(damaged);
  EXPECT_NE(damaged.error().find("match m12: its final card (key m12finalcard) did not load"),
            std::string::npos)
      << damaged.error();
  EXPECT_FALSE(fs::exists(none));

  struct Refused {
    StartLinkOptions options;
    const char* why;
  };
  std::ofstream(out.Path() / "file") << "x";
  // m12's card is still damaged in this root. The row with the ftp address asks for all matches
  // yet expects the address error, so the address must be refused before the cards are. The last
  // row names m0, so that only the plain file in the folder's place can stop it.
  const Refused refused[] = {
      {{root.Root(), "https://club.example/", "m7", (out.Path() / "x").string()}, "match \"m7\" is not in"},
      {{root.Root(), "ftp://club.example/", "", (out.Path() / "x").string()},
       "is not an http:// or https://"},
      {{(out.Path() / "nowhere").string(), "https://club.example/", "", (out.Path() / "x").string()},
       "not a content folder"},
      {{root.Root(), "https://club.example/", "m0", (out.Path() / "file").string()}, "not a folder"},
  };
  for (const Refused& r : refused) {
    auto result = WriteStartLinks(r.options);
    ASSERT_FALSE(result) << r.why;
    EXPECT_NE(result.error().find(r.why), std::string::npos) << result.error();
  }
  // Three of the rows share this output path, so one look after the loop covers them all.
  EXPECT_FALSE(fs::exists(out.Path() / "x"));

  // A match's folder that is a link out of the output folder: refused, and nothing is written where it leads.
  fs::create_directories(out.Path() / "linked");
  // The link's target really exists, so a write through it would succeed and leave files; an empty
  // folder is therefore proof that none was made.
  fs::create_directories(out.Path() / "elsewhere");
  fs::create_directory_symlink(out.Path() / "elsewhere", out.Path() / "linked" / "m0");
  // Only m0 is asked for, because m12's damaged card would otherwise cause a refusal that has
  // nothing to do with the link.
  auto linked =
      WriteStartLinks({root.Root(), "https://club.example/", "m0", (out.Path() / "linked").string()});
  ASSERT_FALSE(linked);
  EXPECT_NE(linked.error().find("m0"), std::string::npos) << linked.error();
  EXPECT_TRUE(fs::is_empty(out.Path() / "elsewhere"));
}

}  // namespace
}  // namespace pw
