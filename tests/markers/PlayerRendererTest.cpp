/*
 * Checks how a player portrait gets its picture: the sprite's block is cut from its texture into a
 * new one, which goes onto the portrait's own copy of the PlayerMat material. Atlas makes source
 * textures whose pixels encode their coordinates, and HoldsBlock compares a copy with the block it
 * should hold. The TextureFromSprite tests call the copying directly, without a world. The
 * portrait tests register a ResourceStore before calling Init, since the material is looked up
 * there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "markers/PlayerRenderer.h"
#include "markers/Templates.h"
#include "platform/media/Drawable.h"
#include "platform/media/ResourceStore.h"
#include "tests/markers/MarkersFixture.h"

namespace pw {
namespace {

// A texture whose every pixel is distinct: (x, y) is written into the four channels.
std::shared_ptr<Texture> Atlas(int width, int height) {
  auto t = Texture::Create(width, height);
  std::span<std::uint8_t> bytes = t->MutableRawData();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Four bytes per pixel, row after row: in a texture 1024 wide, pixel (512, 1) starts at
      // (1024 + 512) * 4 = 6144. The casts come before the multiplication, so the offset is not
      // computed in int.
      std::uint8_t* p =
          bytes.data() +
          (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
      // Each coordinate is split into a low and a high byte, as one byte would repeat after 256
      // pixels: x = 513 is stored as 1 and 2. A block copied from the wrong cell therefore cannot
      // match.
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(x >> 8);
      p[2] = static_cast<std::uint8_t>(y);
      p[3] = static_cast<std::uint8_t>(y >> 8);
    }
  t->Apply();
  return t;
}

// Whether `copy` holds exactly the block (x, y, copy's size) of `source`, byte for byte.
::testing::AssertionResult HoldsBlock(const Texture& copy, const Texture& source, int x, int y) {
  auto from = source.RawData();
  auto to = copy.RawData();
  const std::size_t rowBytes = static_cast<std::size_t>(copy.Width()) * 4;
  // Rows are compared one at a time because they lie copy.Width() * 4 bytes apart in the copy but
  // source.Width() * 4 in the source. Bounds are not checked, so the caller must name a block
  // inside the source.
  for (int row = 0; row < copy.Height(); ++row) {
    const std::uint8_t* expected =
        from.data() + (static_cast<std::size_t>(y + row) * static_cast<std::size_t>(source.Width()) +
                       static_cast<std::size_t>(x)) *
                          4;
    if (std::memcmp(to.data() + static_cast<std::size_t>(row) * rowBytes, expected, rowBytes) != 0)
      return ::testing::AssertionFailure() << "row " << row << " differs";
  }
  return ::testing::AssertionSuccess();
}

TEST(TextureFromSprite, WholeTextureSpriteIsTheTextureItself) {
  auto texture = Atlas(64, 32);
  // Compares pointers: a sprite covering its whole texture gets that same texture back, with no
  // copy made.
  EXPECT_EQ(PlayerRenderer::textureFromSprite(Sprite::Whole(texture)), texture);
}

TEST(TextureFromSprite, CopiesTheSpritesBlockByteForByte) {
  struct Case {
    const char* what;
    int textureWidth, textureHeight;
    Rect rect;
    int x, y, width, height;  // the block expected in the copy
  };
  // In the last case each number is truncated on its own, so width 50.9 gives 50. Truncating the
  // edges instead would give 61 - 10 = 51, since 10.7 + 50.9 is 61.6.
  const Case cases[] = {
      {"atlas cell", 1024, 512, {512, 0, 256, 256}, 512, 0, 256, 256},
      // Full width, half height: only the strip, not the whole texture (comparing widths alone is not
      // enough).
      {"full-width strip", 1024, 1024, {0, 256, 1024, 512}, 0, 256, 1024, 512},
      {"fractional rect truncated", 300, 200, {10.7f, 20.2f, 50.9f, 40.5f}, 10, 20, 50, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto atlas = Atlas(c.textureWidth, c.textureHeight);
    auto copy = PlayerRenderer::textureFromSprite(Sprite(atlas, c.rect));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, atlas);
    EXPECT_EQ(copy->Width(), c.width);
    EXPECT_EQ(copy->Height(), c.height);
    EXPECT_TRUE(copy->HasMips());
    EXPECT_TRUE(HoldsBlock(*copy, *atlas, c.x, c.y));
  }
}

TEST(TextureFromSprite, RefusesWhatCannotBeCopied) {
  struct Case {
    const char* what;
    Sprite sprite;
    const char* reason;
  };
  auto atlas = Atlas(128, 128);
  auto sealed = Atlas(128, 128);
  sealed->Apply(true, true);  // no longer readable
  // Each sprite breaks one condition. For example, the third starts at 100 and is 64 wide, which
  // ends at 164 in a texture of 128, and the first has a 64 x 64 rect but only 56 x 60 left after
  // trimming.
  const Case cases[] = {
      {"trimmed in packing", Sprite(atlas, Rect{0, 0, 64, 64}, Rect{4, 4, 56, 60}), "differs in size"},
      {"unreadable pixels", Sprite(sealed, {0, 0, 64, 64}), "not readable"},
      {"outside the texture", Sprite(atlas, {100, 100, 64, 64}), "outside"},
      {"no texture", Sprite(nullptr, {0, 0, 8, 8}), "no texture"},
      {"empty", Sprite(atlas, {0, 0, 0, 8}), "unusable size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The two entry points report the same refusal differently: textureFromSprite returns null,
    // while CopySpriteTexture also gives the reason as text.
    EXPECT_EQ(PlayerRenderer::textureFromSprite(c.sprite), nullptr);
    auto result = PlayerRenderer::CopySpriteTexture(c.sprite);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find(c.reason), std::string::npos) << result.error();
  }
}

class PlayerRendererTest : public testing::MarkersFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(store.Add("PlayerMat", playerMat));
    // The world is handed a pointer to the fixture's store, so the store must stay in place while
    // portraits are being made.
    world->SetService<ResourceStore>(&store);
  }
  // The portrait keeps a pointer to its record, so records are allocated one by one and held by
  // the fixture. With the default point, z 12 puts the portrait at z -12.
  PlayerRenderer& MakePortrait(std::shared_ptr<Sprite> picture, float x = -3.0f, float z = 12.0f) {
    auto record = std::make_unique<PlayerData>();
    record->playerName = "Lina Okafor";
    record->playerImage = std::move(picture);
    record->x = x;
    record->z = z;
    records.push_back(std::move(record));
    PlayerRenderer& portrait = world->Instantiate(PlayerPortraitTemplate());
    portrait.Init(*records.back());
    return portrait;
  }
  // Follows the template's layout, second child of the first child, without null checks; a change
  // to that layout must be matched here.
  static Drawable& Surface(PlayerRenderer& portrait) {
    return *portrait.Object().Child(0)->Child(1)->GetComponent<Drawable>();
  }

  ResourceStore store;
  std::shared_ptr<Material> playerMat = std::make_shared<Material>("PlayerMat");
  std::vector<std::unique_ptr<PlayerData>> records;
};

TEST_F(PlayerRendererTest, PortraitShowsNameAndItsOwnPicture) {
  auto atlas = Atlas(1024, 256);
  // Both portraits use cells of one atlas, at x 512 and x 0. If they shared a material, the second
  // picture would replace the first.
  PlayerRenderer& first = MakePortrait(std::make_shared<Sprite>(atlas, Rect{512, 0, 256, 256}));
  PlayerRenderer& second = MakePortrait(std::make_shared<Sprite>(atlas, Rect{0, 0, 256, 256}), 1.0f, 2.0f);

  EXPECT_EQ(first.playerData, records[0].get());
  EXPECT_EQ(first.PlayerName->text, "Lina Okafor");
  EXPECT_EQ(first.Object().LocalPosition(), Vec3(-3.0f, 0.0f, -12.0f));
  EXPECT_EQ(log->Count("PlayerFrame: resource found "), 2);

  const Material* a = Surface(first).CurrentMaterial();
  const Material* b = Surface(second).CurrentMaterial();
  // Stops the test before the pointers are dereferenced below, and requires two distinct
  // materials.
  ASSERT_TRUE(a && b && a != b && Surface(first).HasOwnMaterial());
  EXPECT_EQ(a->Name(), "PlayerMat");
  ASSERT_TRUE(a->MainTexture() && b->MainTexture());
  EXPECT_TRUE(HoldsBlock(*a->MainTexture(), *atlas, 512, 0));
  EXPECT_TRUE(HoldsBlock(*b->MainTexture(), *atlas, 0, 0));
  EXPECT_EQ(playerMat->MainTexture(), nullptr);  // the shared built-in material is never changed
}

TEST_F(PlayerRendererTest, PictureThatCannotBeCopiedLeavesThePortraitWithoutOne) {
  auto atlas = Atlas(128, 128);
  // The second rectangle is 60 wide against 64 in the first, which counts as trimmed, so the copy
  // is refused.
  PlayerRenderer& portrait =
      MakePortrait(std::make_shared<Sprite>(atlas, Rect{0, 0, 64, 64}, Rect{0, 0, 60, 64}));
  EXPECT_TRUE(log->ContainsPrefix("PlayerRenderer PlayerPortrait: sprite"));
  EXPECT_FALSE(log->Contains("PlayerFrame: resource found "));
  // The surface still gets the shared built-in material, just without a picture on it.
  EXPECT_EQ(Surface(portrait).SharedMaterial(), playerMat);
  EXPECT_EQ(Surface(portrait).CurrentMaterial()->MainTexture(), nullptr);
  EXPECT_EQ(portrait.PlayerName->text, "Lina Okafor");  // the rest of the portrait is in place
}

TEST_F(PlayerRendererTest, WithoutTheBuiltInMaterialThePortraitLogsAndSkips) {
  // Takes away the store that SetUp registered, before Init looks for it.
  world->SetService<ResourceStore>(nullptr);
  PlayerRenderer& portrait = MakePortrait(std::make_shared<Sprite>(Sprite::Whole(Atlas(8, 8))));
  EXPECT_TRUE(log->ContainsPrefix("PlayerRenderer PlayerPortrait: no resource store"));
  // With no store there is no PlayerMat to assign, so the surface has no material at all, unlike
  // in the refused-picture case above.
  EXPECT_EQ(Surface(portrait).CurrentMaterial(), nullptr);
}

}  // namespace
}  // namespace pw
