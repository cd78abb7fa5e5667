#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/media/Color.h"
#include "platform/media/Material.h"
#include "platform/media/Sprite.h"
#include "platform/media/Texture.h"

namespace pw {
namespace {

// A colour that tells every pixel apart: red and green from x, blue from y, alpha from both.
Color Marker(int x, int y) {
  return Color::FromBytes(static_cast<std::uint8_t>(x & 0xff), static_cast<std::uint8_t>((x >> 8) & 0xff),
                          static_cast<std::uint8_t>(y & 0xff),
                          static_cast<std::uint8_t>((x * 7 + y * 13) & 0xff));
}

// Apply runs after the last write so that level 1 and below match the markers too; the tests read
// those levels as well as level 0.
std::shared_ptr<Texture> MarkedTexture(int width, int height) {
  auto texture = Texture::Create(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) texture->SetPixel(x, y, Marker(x, y));
  }
  texture->Apply();
  return texture;
}

TEST(Color, EveryByteSurvivesTheTripThroughFloat) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would never
  // end.
  for (int v = 0; v < 256; ++v) {
    const auto byte = static_cast<std::uint8_t>(v);
    EXPECT_EQ(Color::ToByte(Color::FromByte(byte)), byte);
  }
  // Values outside 0 to 1 clamp to the nearest end. NaN must become 0 explicitly, since converting
  // it to an integer is undefined behaviour.
  EXPECT_EQ(Color::ToByte(-0.5f), 0);
  EXPECT_EQ(Color::ToByte(7.0f), 255);
  EXPECT_EQ(Color::ToByte(std::nanf("")), 0);
  // The marked colour of path arrows, as authored in bytes.
  EXPECT_NEAR(Color::FromBytes(141, 26, 88).r, 0.5529412f, 1e-7f);
  // With three bytes given, alpha defaults to opaque 255.
  EXPECT_EQ(Color::FromBytes(141, 26, 88).ToBytes(), (std::array<std::uint8_t, 4>{141, 26, 88, 255}));
}

TEST(Texture, DefaultFormatHasAFullMipChain) {
  Texture t(1024, 300);
  // The longer side sets the level count. Height halves rounding down, 300, 150, 75, 37, 18, 9, 4,
  // 2, 1, so it reaches 1 at level 8 and must stay there instead of dropping to 0.
  EXPECT_EQ(t.MipCount(), 11);  // 1024 → 1
  EXPECT_EQ(t.MipWidth(1), 512);
  EXPECT_EQ(t.MipHeight(1), 150);
  EXPECT_EQ(t.MipHeight(9), 1);
  EXPECT_EQ(t.MipWidth(10), 1);
  EXPECT_EQ(t.RawData(0).size(), 1024u * 300u * 4u);
  EXPECT_EQ(t.GetPixel(5, 5), Color::Clear());
  EXPECT_EQ(Texture(16, 16, false).MipCount(), 1);

  // Taking over raw bytes builds and applies the mip chain.
  auto taken = Texture::FromRgba(2, 2, std::vector<std::uint8_t>(16, 200));
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->MipCount(), 2);
  EXPECT_EQ(taken->RawData(1)[0], 200);
  // A 2 × 2 image needs exactly 16 bytes, four per pixel; one byte short gives no texture at all.
  EXPECT_FALSE(Texture::FromRgba(2, 2, std::vector<std::uint8_t>(15)));
  EXPECT_FALSE(Texture::FromRgba(0, 0, {}));

  // The constructor has no result to return, so a zero, negative or oversized dimension shows up
  // as an empty texture without bytes.
  for (auto [w, h] : {std::pair{0, 4}, {-3, 4}, {4, Texture::kMaxSize + 1}}) {
    Texture bad(w, h);
    EXPECT_TRUE(bad.Empty()) << w << "x" << h;
    EXPECT_TRUE(bad.RawData().empty());
  }
}

TEST(Texture, GetPixelsReadsRowsBottomUpFromTheBottomLeft) {
  auto t = MarkedTexture(8, 6);
  auto block = t->GetPixels(2, 1, 3, 4);
  ASSERT_EQ(block.size(), 12u);
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 3; ++col)
      EXPECT_EQ(block[static_cast<std::size_t>(row * 3 + col)], Marker(2 + col, 1 + row));
  }
  // Raw bytes for upload follow the same order: byte 0 is the bottom-left pixel.
  auto raw = t->RawData();
  EXPECT_EQ(raw[(6 * 8 - 1) * 4 + 0], 7);  // last pixel: x = 7
  EXPECT_EQ(raw[(6 * 8 - 1) * 4 + 2], 5);  // on the top row, y = 5
}

TEST(Texture, OutOfRangeReadsAreRefusedWithoutReading) {
  auto t = MarkedTexture(8, 6);
  struct Case {
    int x, y, w, h, mip;
  };
  const Case cases[] = {
      {-1, 0, 2, 2, 0}, {0, -1, 2, 2, 0},         {7, 0, 2, 1, 0},          {0, 5, 1, 2, 0},
      {0, 0, 9, 1, 0},  {0, 0, -1, 1, 0},         {0, 0, 1, 1, 4},          {0, 0, 1, 1, -1},
      {0, 0, 5, 1, 1},  {2147483647, 0, 1, 1, 0}, {1, 0, 2147483647, 1, 0},
  };
  for (const Case& c : cases) {
    auto r = t->ReadPixels(c.x, c.y, c.w, c.h, c.mip);
    EXPECT_FALSE(r.ok()) << c.x << "," << c.y << "," << c.w << "," << c.h << " mip " << c.mip;
    EXPECT_TRUE(t->GetPixels(c.x, c.y, c.w, c.h, c.mip).empty());
  }
  EXPECT_EQ(t->GetPixels(0, 0, 8, 6).size(), 48u);
  EXPECT_EQ(t->GetPixels(0, 0, 4, 3, 1).size(), 12u);
  EXPECT_TRUE(t->GetPixels(8, 6, 0, 0).empty());  // an empty block at the far corner is in range
  EXPECT_TRUE(t->ReadPixels(8, 6, 0, 0).ok());
}

// The byte-row copy of a block gives exactly what the colour path (ReadPixels, then SetPixels) gives, for
// every byte value; a block it cannot read is refused with ReadPixels' reason and the copy is left as it was.
TEST(Texture, ByteRowCopyMatchesTheColourPathAndRefusesWhatItCannotRead) {
  Texture atlas(40, 30);
  atlas.SetName("atlas");
  std::vector<std::uint8_t> bytes(40 * 30 * 4);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 160) % 256);
  ASSERT_TRUE(atlas.SetRawData(bytes).ok());
  atlas.Apply();

  Texture viaColours(16, 8);
  ASSERT_TRUE(viaColours.SetPixels(*atlas.ReadPixels(20, 13, 16, 8)).ok());
  Texture viaBytes(16, 8);
  ASSERT_TRUE(viaBytes.CopyPixelsFrom(atlas, 20, 13).ok());
  EXPECT_TRUE(std::equal(viaBytes.RawData().begin(), viaBytes.RawData().end(), viaColours.RawData().begin()));
  Texture fromMip(8, 4);
  ASSERT_TRUE(fromMip.CopyPixelsFrom(atlas, 2, 3, 1).ok());
  EXPECT_EQ(fromMip.GetPixels(), atlas.GetPixels(2, 3, 8, 4, 1));

  struct Case {
    int x, y, mip;
    const char* reason;
  };
  const Case refused[] = {{-1, 0, 0, "outside"},    {25, 0, 0, "outside"}, {0, 23, 0, "outside"},
                          {0, 0, 9, "no such mip"}, {5, 0, 1, "outside"},  {2147483647, 0, 0, "outside"}};
  for (const Case& c : refused) {
    auto r = viaBytes.CopyPixelsFrom(atlas, c.x, c.y, c.mip);
    ASSERT_FALSE(r.ok()) << c.x << "," << c.y << " mip " << c.mip;
    EXPECT_NE(r.error().find(c.reason), std::string::npos) << r.error();
    EXPECT_NE(r.error().find("atlas"), std::string::npos) << r.error();
    EXPECT_TRUE(
        std::equal(viaBytes.RawData().begin(), viaBytes.RawData().end(), viaColours.RawData().begin()));
  }
  atlas.Apply(false, true);
  auto unreadable = viaBytes.CopyPixelsFrom(atlas, 0, 0);
  ASSERT_FALSE(unreadable.ok());
  EXPECT_NE(unreadable.error().find("not readable"), std::string::npos);
}

TEST(Texture, SetPixelsNeedsTheWholeLevelAndApplyRebuildsMips) {
  Texture t(4, 2);
  t.SetName("patch");
  const auto before = t.Version();
  auto wrong = t.SetPixels(std::vector<Color>(7, Color::White()));
  ASSERT_FALSE(wrong.ok());
  EXPECT_NE(wrong.error().find("patch"), std::string::npos);
  EXPECT_NE(wrong.error().find("7 pixels"), std::string::npos);
  EXPECT_EQ(t.GetPixel(0, 0), Color::Clear());  // nothing written

  // Left half white, right half black; level 1 (2 × 1) keeps that, level 2 (1 × 1) averages to grey.
  std::vector<Color> pixels;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) pixels.push_back(x < 2 ? Color::White() : Color::Black());
  }
  ASSERT_TRUE(t.SetPixels(pixels).ok());
  EXPECT_EQ(t.Version(), before);  // writes take effect on Apply
  // With a single argument GetPixels takes a mip level. SetPixels wrote level 0 only, so level 1
  // is still clear.
  EXPECT_EQ(t.GetPixels(1), std::vector<Color>(2, Color::Clear()));
  t.Apply();
  EXPECT_GT(t.Version(), before);
  EXPECT_EQ(t.GetPixels(1), (std::vector<Color>{Color::White(), Color::Black()}));
  // The mean of 255 and 0 is 127.5, which rounds up to 128; truncation would give 127.
  EXPECT_EQ(t.GetPixels(2)[0].ToBytes(), (std::array<std::uint8_t, 4>{128, 128, 128, 255}));

  t.Apply(true, true);
  EXPECT_FALSE(t.Readable());
  auto refused = t.ReadPixels(0, 0, 1, 1);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("not readable"), std::string::npos);
  EXPECT_EQ(t.RawData()[0], 255);  // still there for drawing
}

// The smaller levels are made when first read, not by Apply: a picture that is only uploaded (level 0) holds
// level 0 alone. A read sees what Apply made, even after level 0 was written again without an Apply.
TEST(Texture, SmallerLevelsAreMadeWhenFirstReadAsApplyLeftThem) {
  const std::size_t level0 = 64u * 64u * 4u;
  auto decoded = Texture::FromRgba(64, 64, std::vector<std::uint8_t>(level0, 200));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->HeldBytes(), level0);
  EXPECT_EQ(decoded->RawData(0).size(), level0);
  EXPECT_EQ(decoded->HeldBytes(), level0);
  EXPECT_EQ(decoded->RawData(6).size(), 4u);
  EXPECT_EQ(decoded->RawData(6)[0], 200);
  EXPECT_GT(decoded->HeldBytes(), level0);

  Texture portrait(4, 2);
  std::vector<Color> halves;
  for (int i = 0; i < 8; ++i) halves.push_back(i % 4 < 2 ? Color::White() : Color::Black());
  ASSERT_TRUE(portrait.SetPixels(halves).ok());
  portrait.Apply();
  EXPECT_EQ(portrait.HeldBytes(), 4u * 2u * 4u);
  const std::vector<Color> applied = {Color::White(), Color::Black()};
  // Written after the Apply: level 1 still shows the Apply's averages, until the next Apply.
  ASSERT_TRUE(portrait.SetPixels(std::vector<Color>(8, Color::Black())).ok());
  EXPECT_EQ(portrait.GetPixels(1), applied);
  portrait.Apply();
  EXPECT_EQ(portrait.GetPixels(1), std::vector<Color>(2, Color::Black()));
}

// The portrait's cut-out: a 256 × 256 sprite at (512, 0) of a 1024-wide atlas becomes its own texture, byte for
// byte the same as that block.
TEST(Texture, AtlasBlockCopiesIntoItsOwnTextureByteForByte) {
  auto atlas = MarkedTexture(1024, 512);
  Sprite sprite(atlas, Rect{512.0f, 0.0f, 256.0f, 256.0f}, "p7");
  ASSERT_EQ(sprite.TextureRect(), (Rect{512.0f, 0.0f, 256.0f, 256.0f}));
  ASSERT_NE(static_cast<int>(sprite.GetRect().width), sprite.GetTexture()->Width());

  const Rect& tr = sprite.TextureRect();
  auto copy =
      Texture::Create(static_cast<int>(sprite.GetRect().width), static_cast<int>(sprite.GetRect().height));
  auto block = sprite.GetTexture()->GetPixels(static_cast<int>(tr.x), static_cast<int>(tr.y),
                                              static_cast<int>(tr.width), static_cast<int>(tr.height));
  ASSERT_TRUE(copy->SetPixels(block).ok());
  copy->Apply();

  auto src = atlas->RawData();
  auto dst = copy->RawData();
  ASSERT_EQ(dst.size(), 256u * 256u * 4u);
  for (std::size_t row = 0; row < 256; ++row) {
    const std::size_t srcOffset = (row * 1024 + 512) * 4;
    ASSERT_TRUE(std::equal(dst.begin() + static_cast<std::ptrdiff_t>(row * 256 * 4),
                           dst.begin() + static_cast<std::ptrdiff_t>((row + 1) * 256 * 4),
                           src.begin() + static_cast<std::ptrdiff_t>(srcOffset)))
        << "row " << row;
  }
}

TEST(Sprite, PackedSpriteKeepsItsTrimmedTextureRect) {
  auto atlas = Texture::Create(64, 64);
  // The first rectangle is the sprite's nominal area, the second the part that really holds
  // pixels; with one rectangle, as in Whole, both are equal.
  Sprite trimmed(atlas, Rect{0, 0, 32, 32}, Rect{10, 12, 20, 18}, "trimmed");
  EXPECT_EQ(trimmed.GetRect().width, 32.0f);
  EXPECT_EQ(trimmed.TextureRect(), (Rect{10, 12, 20, 18}));
  EXPECT_EQ(trimmed.GetTexture(), atlas);
  auto whole = Sprite::Whole(atlas);
  EXPECT_EQ(whole.GetRect(), (Rect{0, 0, 64, 64}));
  EXPECT_EQ(whole.TextureRect(), whole.GetRect());
}

TEST(Material, ACopyIsIndependentButSharesItsTextureObject) {
  auto shared = Texture::Create(2, 2);
  Material original("PlayerMat");
  original.SetMainTexture(shared);
  // Copied after the texture is set, so both materials start out holding the same one and the
  // setters below must detach only the copy.
  Material copy = original;

  auto picture = Texture::Create(4, 4);
  copy.SetMainTexture(picture);
  copy.SetColor(Color(1, 0, 0, 1));
  copy.SetName("PlayerMat (copy)");
  copy.SetTransparent(true);

  EXPECT_EQ(original.MainTexture(), shared);
  EXPECT_EQ(original.GetColor(), Color::White());
  EXPECT_EQ(original.Name(), "PlayerMat");
  EXPECT_FALSE(original.Transparent());
  EXPECT_EQ(copy.MainTexture(), picture);
  EXPECT_EQ(copy.Shader(), "unlit-texture");

  // Copies share the texture object itself: painting it shows through every material that holds it.
  Material second = original;
  // GetPixel sees a written pixel at once; no Apply is needed for this check.
  shared->SetPixel(0, 0, Color::White());
  EXPECT_EQ(second.MainTexture()->GetPixel(0, 0), Color::White());
}

}  // namespace
}  // namespace pw
