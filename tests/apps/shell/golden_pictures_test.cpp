// Pictures of the built-in content and of UI fixtures through the real GL drawing, in a hidden
// window of SDL's offscreen driver, compared with the references in tests/fixtures/golden/:
// the loading scene, its error dialog, the main panel of the ui/main bundle, sorted sub-trees,
// and a scratch card half scratched by injected pointer drags.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "apps/shell/content.h"
#include "apps/shell/engine_config.h"
#include "apps/shell/service_stand_ins.h"
#include "apps/shell/shell_classes.h"
#include "boot/loading_scene_ctrl.h"
#include "boot/start_up_command.h"
#include "boot/tip_window.h"
#include "common/app_const.h"
#include "diagnostics/crypt_util.h"
#include "platform/assets/asset_bundle.h"
#include "platform/assets/template_object.h"
#include "platform/core/scene_manager.h"
#include "platform/core/settings.h"
#include "platform/drawing_sources.h"
#include "platform/input/input.h"
#include "platform/input/scratch_pointer_input.h"
#include "platform/render/camera.h"
#include "platform/render/sprite.h"
#include "platform/render/sprite_renderer.h"
#include "platform/sdk/desktop_advertising_id.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scratch_card.h"
#include "platform/ui/text.h"
#include "shell_engine.h"
#include "support/golden_image.h"
#include "support/test_engine.h"
#include "table/slots.h"
#include "ui/sorting_order_base.h"

namespace shell {
namespace {

using engine::testing::MatchesGolden;
using engine::testing::OffscreenView;

// The loading scene and its dialog, as the shell sets the engine up for the built-in content,
// drawn at a quarter of the content's 1080 x 1920 screen.
class BuiltInContentPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    options.contentDir = content.dir;
    options.dataRoot = data.path();
    engine = MakeShellEngine(content, options);
    ASSERT_TRUE(engine->Service<CryptUtil>().Configure(content.settings));
    RegisterShellClasses(engine->classes());
    RegisterStartUpCommand(*engine);
    engine->scenes().SetBuildList(content.scenes);
    view = std::make_unique<OffscreenView>(*engine, 270, 480);
    ASSERT_TRUE(view->ok());
    engine::ConnectDrawingSources(*engine);
  }
  void TearDown() override {
    view.reset();
    engine.reset();
  }

  const Content content = LoadContent(PUSHER_BUILT_CONTENT_DIR, {});
  engine::testing::TempDir data;
  Options options;
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<OffscreenView> view;
};

TEST_F(BuiltInContentPictures, TheLoadingSceneAndItsErrorDialog) {
  engine->scenes().LoadScene("SceneLoading");
  // The scene alone: its loader would bring in the startup, whose dialogs depend on a server.
  engine->Find("SceneLoader")->SetActive(false);
  view->Frame();
  LoadingSceneCtrl* ctrl = LoadingSceneCtrl::Instance(*engine);
  ASSERT_NE(ctrl, nullptr);
  ctrl->SetProgressPercent(0.5f);
  for (int frame = 0; frame < 45; ++frame) view->Frame();  // the bar moves in 0.5 s
  EXPECT_TRUE(MatchesGolden(view->Frame(), "loading_scene"));

  TipWindow::Instance(*engine)->ShowWindow("Network error, please try again later.", "OK", [] {});
  view->Frame();
  EXPECT_TRUE(MatchesGolden(view->Frame(), "error_dialog"));
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The main panel of the demo's ui/main bundle (with the common bundle it needs), as the build
// packs them, instantiated on a screen-space canvas laid out for the content's design size.
TEST(BundlePictures, TheMainPanelOfTheUiBundle) {
  engine::testing::TestEngine engine;
  RegisterShellClasses(engine->classes());
  engine->SetService(
      std::make_shared<engine::CanvasDesignSize>(engine::CanvasDesignSize{1080, 1920}));
  OffscreenView view(*engine, 270, 480);
  ASSERT_TRUE(view.ok());
  engine::ConnectDrawingSources(*engine);
  const std::filesystem::path assets =
      std::filesystem::path(PUSHER_BUILT_CONTENT_DIR) / "StreamingAssets";
  std::string why;
  auto common =
      engine::AssetBundle::Open(*engine, "common.bundle", ReadBytes(assets / "common.bundle"), why);
  ASSERT_TRUE(common) << why;
  auto ui = engine::AssetBundle::Open(*engine, "ui/main.bundle",
                                      ReadBytes(assets / "ui/main.bundle"), why);
  ASSERT_TRUE(ui) << why;
  const auto panel = ui->LoadAsset<engine::TemplateObject>("MainPanel", &why);
  ASSERT_TRUE(panel && panel->root()) << why;
  engine->Instantiate(*panel->root());
  view.Frame();
  EXPECT_TRUE(MatchesGolden(view.Frame(), "main_panel"));
}

// The sorted sub-trees fixture: two overlapping panels with a badge each, in the order their
// bases set, before and after the back sub-tree is lifted over the front one.
TEST(SortingPictures, SortedSubTreesDrawInTheOrderTheBasesSet) {
  engine::testing::TestEngine engine;
  RegisterShellClasses(engine->classes());
  OffscreenView view(*engine, 400, 300);
  ASSERT_TRUE(view.ok());
  engine::ConnectDrawingSources(*engine);
  engine->scenes().SetBuildList({std::string(PUSHER_TEST_DATA) + "/scenes/SortedSubTrees.json"});
  engine->scenes().LoadScene(0);
  view.Frame();
  EXPECT_TRUE(MatchesGolden(view.Frame(), "sorted_sub_trees"));
  engine->Find("Back")->GetComponent<SortingOrderBase>()->OffsetOrder(10);
  EXPECT_TRUE(MatchesGolden(view.Frame(), "sorted_sub_trees_back_lifted"));
}

// A scratch card over its prize, scratched over its left half by injected pointer drags: the
// prize shows through the scratched strokes, the cover stays on the right.
TEST(ScratchCardPictures, AHalfScratchedCard) {
  engine::testing::TestEngine engine;
  RegisterShellClasses(engine->classes());
  OffscreenView view(*engine, 320, 320);
  ASSERT_TRUE(view.ok());
  engine::ConnectDrawingSources(*engine);
  engine::SceneObject& canvasObject = engine->CreateObject("Canvas");
  canvasObject.AddComponent<engine::RectTransform>();
  canvasObject.AddComponent<engine::Canvas>().FitToScreen();
  engine::SceneObject& prize = engine->CreateObject("Prize", &canvasObject.transform());
  prize.AddComponent<engine::RectTransform>().sizeDelta = {256.0f, 256.0f};
  prize.AddComponent<engine::Image>().color = {0.85f, 0.62f, 0.18f, 1.0f};
  engine::SceneObject& label = engine->CreateObject("Amount", &prize.transform());
  label.AddComponent<engine::RectTransform>().sizeDelta = {256.0f, 256.0f};
  auto& text = label.AddComponent<engine::Text>();
  text.text = "500";
  text.fontSize = 96;
  text.alignment = engine::TextAlignment::Center;
  text.color = {0.5f, 0.1f, 0.1f, 1.0f};
  engine::SceneObject& cardObject = engine->CreateObject("Card", &canvasObject.transform());
  cardObject.AddComponent<engine::RectTransform>().sizeDelta = {256.0f, 256.0f};
  cardObject.AddComponent<engine::Image>();
  auto& card = cardObject.AddComponent<engine::ScratchCard>();
  card.brushRadius = 14.0f;
  cardObject.AddComponent<engine::ScratchPointerInput>();
  view.Frame();  // the card starts and makes its cover

  // The card covers screen x and y 32..288. Zig-zag strokes over its left half, one drag each,
  // a few frames per leg.
  auto& input = engine->Service<engine::Input>();
  for (float y = 48.0f; y <= 272.0f; y += 24.0f) {
    input.PressAt({40.0f, y});
    view.Frame();
    for (float x = 64.0f; x <= 160.0f; x += 24.0f) {
      input.InjectPointerMove({x, y + 8.0f});
      view.Frame();
    }
    input.ReleaseAt({160.0f, y + 8.0f});
    view.Frame();
  }
  EXPECT_GT(card.progress(), 0.35);
  EXPECT_LT(card.progress(), 0.6);
  EXPECT_TRUE(MatchesGolden(view.Frame(), "scratch_card_half"));
}

// The slot reels of the demo table with the symbol strip of the common bundle: Roll(0, 0.25, 0.5)
// stops the three reels, left to right in their child order, on the symbols at those offsets.
TEST(SlotPictures, TheReelsStopOnTheSymbolsTheirOffsetsSelect) {
  engine::testing::TestEngine engine;
  RegisterShellClasses(engine->classes());
  OffscreenView view(*engine, 240, 100);
  ASSERT_TRUE(view.ok());
  const std::filesystem::path assets =
      std::filesystem::path(PUSHER_BUILT_CONTENT_DIR) / "StreamingAssets";
  std::string why;
  auto common =
      engine::AssetBundle::Open(*engine, "common.bundle", ReadBytes(assets / "common.bundle"), why);
  ASSERT_TRUE(common) << why;
  const auto strip = common->LoadAsset<engine::Sprite>("reels", &why);
  ASSERT_TRUE(strip) << why;
  engine::SceneObject& cameraObject = engine->CreateObject("Camera");
  ASSERT_TRUE(cameraObject.SetTag("MainCamera"));
  // Looking along -z at the display, as the table's camera does.
  cameraObject.transform().SetPosition({0, 0, 5});
  cameraObject.transform().SetEulerAngles({0, 180, 0});
  auto& camera = cameraObject.AddComponent<engine::Camera>();
  camera.orthographic = true;
  camera.orthographicSize = 0.5f;
  // As in the table scene: the display turned to face the camera, reel 0 on the screen's right.
  engine::SceneObject& slotsObject = engine->CreateObject("Slots");
  slotsObject.transform().SetEulerAngles({0, 180, 0});
  const float xs[] = {0.9f, 0.0f, -0.9f};
  for (int i = 0; i < 3; ++i) {
    engine::SceneObject& reel =
        engine->CreateObject("Reel" + std::to_string(i), &slotsObject.transform());
    reel.transform().SetLocalPosition({xs[i], 0, 0});
    reel.AddComponent<engine::SpriteRenderer>().sprite = strip;
  }
  auto& slots = slotsObject.AddComponent<Slots>();
  slots.BaseTime = 1.0f;
  slots.IntervalTime = 0.5f;
  view.Frame();
  ASSERT_EQ(slots.Materials.size(), 3u);
  slots.Roll(0.0f, 0.25f, 0.5f);
  for (int frame = 0; frame < 180; ++frame) view.Frame();  // the last reel stops after 2 s
  EXPECT_TRUE(MatchesGolden(view.Frame(), "slot_reels"));
}

}  // namespace
}  // namespace shell
