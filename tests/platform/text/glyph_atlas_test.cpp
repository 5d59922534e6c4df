#include "platform/text/glyph_atlas.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine {
namespace {

TEST(GlyphAtlasTest, PacksGlyphsAndGrowsDownwardsKeepingTheirPixels) {
  GlyphAtlas atlas(32, 16, 64);
  const std::vector<std::uint8_t> ink(10 * 10, 200);
  int x = -1;
  int y = -1;
  // The solid block takes the first place (1, 1) to (4, 4).
  const Texture& t = *atlas.texture();
  EXPECT_EQ(t.pixels[(2 * 32 + 2) * 4 + 3], 255);
  const Vector2 solid = atlas.SolidUv();
  EXPECT_FLOAT_EQ(solid.x, 3.0f / 32.0f);
  EXPECT_FLOAT_EQ(solid.y, (16.0f - 3.0f) / 16.0f);
  ASSERT_TRUE(atlas.Add(10, 10, ink.data(), 10, x, y));
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 1);
  // White with the coverage in alpha; the padding stays empty.
  EXPECT_EQ(t.pixels[(1 * 32 + 7) * 4 + 0], 255);
  EXPECT_EQ(t.pixels[(1 * 32 + 7) * 4 + 3], 200);
  EXPECT_EQ(t.pixels[(0 * 32 + 6) * 4 + 3], 0);
  const std::uint64_t revision = t.revision;
  const std::uint64_t generation = atlas.generation();

  // A second glyph on the same shelf, a third on a new one that needs the atlas to grow.
  int x2 = 0;
  int y2 = 0;
  ASSERT_TRUE(atlas.Add(10, 10, ink.data(), 10, x2, y2));
  EXPECT_EQ(x2, 19);
  EXPECT_EQ(y2, 1);
  EXPECT_EQ(atlas.generation(), generation);
  int x3 = 0;
  int y3 = 0;
  ASSERT_TRUE(atlas.Add(10, 10, ink.data(), 10, x3, y3));
  EXPECT_EQ(y3, 13);
  EXPECT_EQ(t.height, 32);
  EXPECT_GT(t.revision, revision);
  EXPECT_NE(atlas.generation(), generation);
  EXPECT_EQ(t.pixels[(1 * 32 + 7) * 4 + 3], 200) << "the first glyph kept its place";

  // Texture coordinates count from the bottom.
  const Rect uv = atlas.UvOf(1, 1, 10, 10);
  EXPECT_FLOAT_EQ(uv.x, 1.0f / 32.0f);
  EXPECT_FLOAT_EQ(atlas.SolidUv().y, (32.0f - 3.0f) / 32.0f) << "moves with the height";
  EXPECT_FLOAT_EQ(uv.y, (32.0f - 11.0f) / 32.0f);
  EXPECT_FLOAT_EQ(uv.height, 10.0f / 32.0f);

  // Full at its largest: refused; too wide for the atlas: refused.
  const std::vector<std::uint8_t> big(30 * 30, 1);
  int bx = 0;
  int by = 0;
  EXPECT_TRUE(atlas.Add(30, 30, big.data(), 30, bx, by));
  EXPECT_FALSE(atlas.Add(30, 30, big.data(), 30, bx, by));
  EXPECT_FALSE(atlas.Add(40, 2, big.data(), 40, bx, by));

  // Reset empties it and changes the generation.
  const std::uint64_t before = atlas.generation();
  atlas.Reset();
  EXPECT_NE(atlas.generation(), before);
  EXPECT_EQ(t.pixels[(1 * 32 + 7) * 4 + 3], 0);
  EXPECT_EQ(t.pixels[(2 * 32 + 2) * 4 + 3], 255) << "the solid block is kept";
  ASSERT_TRUE(atlas.Add(10, 10, ink.data(), 10, x, y));
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 1);
}

}  // namespace
}  // namespace engine
