// The scratch-card cover (its brush, its counted progress) and the card on a canvas driven by
// injected pointer drags.

#include "platform/ui/scratch_card.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/input/input.h"
#include "platform/input/scratch_pointer_input.h"
#include "platform/platform_classes.h"
#include "platform/render/camera.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scratch_card_manager.h"
#include "platform/ui/scratch_cover.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

// ---- the cover ----

TEST(ScratchCoverTest, StrokeErasesTheBandAroundItsSegmentAndNothingElse) {
  ScratchCover cover;
  cover.Reset(100, 100, Color{0.5f, 0.5f, 0.5f, 1.0f});
  const std::uint64_t before = cover.texture()->revision;
  cover.Erase({10.0f, 50.0f}, {90.0f, 50.0f}, ScratchBrush{5.0f, 0.0f});
  EXPECT_GT(cover.texture()->revision, before);

  struct Pixel {
    int x, y;
    bool erased;
  };
  // Pixel centres are at +0.5: within 5 of the segment they go, beyond they stay.
  const std::vector<Pixel> pixels = {
      {10, 50, true},  {50, 50, true},  {89, 50, true},  {50, 46, true}, {50, 53, true},
      {50, 55, false}, {50, 44, false}, {6, 50, true},   {4, 50, false}, {95, 50, false},
      {93, 50, true},  {0, 0, false},   {99, 99, false},
  };
  for (const Pixel& p : pixels) {
    EXPECT_EQ(cover.AlphaAt(p.x, p.y) == 0, p.erased) << p.x << "," << p.y;
  }
  // The picture's colour stays; only coverage goes.
  EXPECT_EQ(cover.texture()->pixels[(50 * 100 + 50) * 4], 128);
}

struct BrushCase {
  const char* name;
  ScratchBrush brush;
};

class ScratchCoverBrush : public ::testing::TestWithParam<BrushCase> {};

// Many strokes in every direction, partly off the cover: the share counted as the strokes go
// equals the share counted again from the pixels.
TEST_P(ScratchCoverBrush, CountedProgressMatchesARecountOfThePixels) {
  ScratchCover cover;
  cover.Reset(64, 48, Color{1, 1, 1, 1});
  std::mt19937 random(7);
  std::uniform_real_distribution<float> x(-10.0f, 74.0f);
  std::uniform_real_distribution<float> y(-10.0f, 58.0f);
  double last = 0.0;
  for (int i = 0; i < 60; ++i) {
    cover.Erase({x(random), y(random)}, {x(random), y(random)}, GetParam().brush);
    EXPECT_NEAR(cover.progress(), cover.RecountProgress(), 1e-12);
    EXPECT_GE(cover.progress(), last);  // erasing never covers again
    last = cover.progress();
  }
  EXPECT_GT(last, 0.3);
  EXPECT_LE(last, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Brushes, ScratchCoverBrush,
                         ::testing::Values(BrushCase{"hard", {4.0f, 0.0f}},
                                           BrushCase{"soft", {6.0f, 3.0f}},
                                           BrushCase{"all_soft", {3.0f, 3.0f}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScratchCoverTest, SoftBrushThinsTheRimAndARepeatedStrokeErasesNoMore) {
  ScratchCover cover;
  cover.Reset(40, 40, Color{1, 1, 1, 1});
  const ScratchBrush brush{8.0f, 4.0f};
  cover.Erase({20.0f, 20.0f}, brush);
  EXPECT_EQ(cover.AlphaAt(20, 20), 0);  // the core
  // 6.52 from the centre: (6.52 - 4) / 4 of the way out to the rim.
  EXPECT_EQ(cover.AlphaAt(26, 20), 161);
  EXPECT_EQ(cover.AlphaAt(28, 20), 255);  // beyond the rim
  const std::uint64_t revision = cover.texture()->revision;
  EXPECT_EQ(cover.Erase({20.0f, 20.0f}, brush), 0u);
  EXPECT_EQ(cover.texture()->revision, revision);  // nothing changed, nothing to upload
}

TEST(ScratchCoverTest, RestoreCoversAgainAndProgressFollowsTheStartingCoverage) {
  // A picture whose left half is opaque and right half half-transparent.
  std::vector<std::uint8_t> rgba(8 * 4 * 4, 0);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) rgba[(y * 8 + x) * 4 + 3] = x < 4 ? 255 : 128;
  }
  ScratchCover cover;
  ASSERT_TRUE(cover.Reset(8, 4, rgba.data(), rgba.size()));
  // The right half erased: 4 x 4 x 128 of 4 x 4 x (255 + 128).
  cover.Erase({6.0f, -100.0f}, {6.0f, 100.0f}, ScratchBrush{2.0f, 0.0f});
  EXPECT_NEAR(cover.progress(), 128.0 / 383.0, 1e-9);
  cover.Restore();
  EXPECT_EQ(cover.progress(), 0.0);
  EXPECT_EQ(cover.texture()->pixels, rgba);

  EXPECT_FALSE(cover.Reset(8, 4, rgba.data(), rgba.size() - 1));
  EXPECT_EQ(cover.width(), 8);  // unchanged

  ScratchCover clear;
  clear.Reset(4, 4, Color{1, 1, 1, 0});
  EXPECT_EQ(clear.progress(), 1.0);  // nothing hidden, nothing left to scratch
  ScratchCover empty;
  empty.Reset(0, 0, Color{1, 1, 1, 1});
  EXPECT_EQ(empty.progress(), 0.0);
  EXPECT_EQ(empty.Erase({0, 0}, {1, 1}, ScratchBrush{}), 0u);
}

// ---- the card ----

class ScratchCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPlatformClasses(engine->classes());
    ASSERT_TRUE(engine->screen().SetSize(512, 512));
  }

  // A 256 x 256 card in the middle of a screen-covering canvas: screen (128..384, 128..384),
  // one screen pixel per cover pixel, cover row 0 at the top (screen y 384).
  ScratchCard& MakeCanvasCard() {
    SceneObject& canvasObject = engine->CreateObject("Canvas");
    canvasObject.AddComponent<RectTransform>();
    canvasObject.AddComponent<Canvas>();
    SceneObject& object = engine->CreateObject("Card", &canvasObject.transform());
    object.AddComponent<RectTransform>().sizeDelta = {256.0f, 256.0f};
    object.AddComponent<Image>();
    auto& card = object.AddComponent<ScratchCard>();
    card.brushRadius = 4.0f;
    object.AddComponent<ScratchPointerInput>();
    object.AddComponent<EraseProgressTracker>();
    return card;
  }
  Input& input() { return engine->Service<Input>(); }
  void Step() { engine->Step(1.0 / 60.0); }

  TestEngine engine;
};

TEST_F(ScratchCardTest, InjectedDragScratchesAlongItsPathOnTheCardShownByTheImage) {
  ScratchCard& card = MakeCanvasCard();
  Step();  // the card starts and makes its cover
  const auto* image = card.sceneObject().GetComponent<Image>();
  ASSERT_NE(image->sprite, nullptr);
  EXPECT_EQ(image->sprite->texture, card.cover().texture());
  EXPECT_EQ(card.cover().width(), 256);
  const std::uint64_t revision = card.cover().texture()->revision;

  // A fast drag along cover row 56 (screen y 327.5): three frames, far apart.
  input().PressAt({140.0f, 327.5f});
  Step();
  input().InjectPointerMove({220.0f, 327.5f});
  Step();
  input().InjectPointerMove({300.0f, 327.5f});
  Step();
  input().ReleaseAt({300.0f, 327.5f});
  Step();

  for (int x = 12; x < 172; x += 8) EXPECT_EQ(card.cover().AlphaAt(x, 56), 0) << x;
  EXPECT_EQ(card.cover().AlphaAt(100, 40), 255);
  EXPECT_EQ(card.cover().AlphaAt(200, 56), 255);  // beyond the release
  EXPECT_GT(card.cover().texture()->revision, revision);
  const float progress = card.sceneObject().GetComponent<EraseProgressTracker>()->GetProgress();
  EXPECT_NEAR(progress, card.cover().RecountProgress(), 1e-6);
  EXPECT_GT(progress, 0.0f);

  // Moves after the release scratch nothing.
  input().InjectPointerMove({140.0f, 200.0f});
  Step();
  EXPECT_EQ(card.cover().AlphaAt(12, 184), 255);
}

TEST_F(ScratchCardTest, PressBesideTheCardOrWithScratchingOffScratchesNothing) {
  ScratchCard& card = MakeCanvasCard();
  Step();
  // From beside the card into it.
  input().PressAt({50.0f, 256.0f});
  Step();
  input().InjectPointerMove({250.0f, 256.0f});
  Step();
  input().ReleaseAt({250.0f, 256.0f});
  Step();
  EXPECT_EQ(card.cover().progress(), 0.0);

  card.SetInputEnabled(false);
  input().PressAt({200.0f, 256.0f});
  Step();
  input().InjectPointerMove({250.0f, 256.0f});
  Step();
  input().ReleaseAt({250.0f, 256.0f});
  Step();
  EXPECT_EQ(card.cover().progress(), 0.0);

  // Switched off in the middle of a stroke: the stroke ends there.
  card.SetInputEnabled(true);
  input().PressAt({200.0f, 256.0f});
  Step();
  const double started = card.cover().progress();
  EXPECT_GT(started, 0.0);
  card.SetInputEnabled(false);
  card.SetInputEnabled(true);
  input().InjectPointerMove({250.0f, 256.0f});
  Step();
  EXPECT_EQ(card.cover().progress(), started);
  input().ReleaseAt({250.0f, 256.0f});
  Step();

  card.ResetCover();
  EXPECT_EQ(card.cover().progress(), 0.0);
}

TEST_F(ScratchCardTest, CardOffCanvasMapsScreenPointsThroughItsCamera) {
  // An orthographic camera showing 1 world unit per screen pixel, looking at the card at the
  // origin: screen centre (256, 256) is the cover's centre (128, 128).
  SceneObject& view = engine->CreateObject("Camera_UI");
  view.transform().SetPosition({0.0f, 0.0f, -10.0f});
  auto& camera = view.AddComponent<Camera>();
  camera.orthographic = true;
  camera.orthographicSize = 256.0f;
  SceneObject& object = engine->CreateObject("Card");
  object.AddComponent<RectTransform>().sizeDelta = {256.0f, 256.0f};
  auto& card = object.AddComponent<ScratchCard>();
  auto& manager = object.AddComponent<ScratchCardManager>();
  Vector2 pixel;
  EXPECT_FALSE(card.ScreenToCover({256.0f, 256.0f}, pixel));  // no camera yet
  manager.SetCamera(&camera);
  EXPECT_EQ(manager.card(), &card);
  ASSERT_TRUE(card.ScreenToCover({256.0f, 256.0f}, pixel));
  EXPECT_NEAR(pixel.x, 128.0f, 1e-3f);
  EXPECT_NEAR(pixel.y, 128.0f, 1e-3f);
  ASSERT_TRUE(card.ScreenToCover({138.0f, 374.0f}, pixel));
  EXPECT_NEAR(pixel.x, 10.0f, 1e-3f);
  EXPECT_NEAR(pixel.y, 10.0f, 1e-3f);
}

}  // namespace
}  // namespace engine::testing
