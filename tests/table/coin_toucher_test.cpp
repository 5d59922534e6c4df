#include "table/coin_toucher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/input.h"
#include "platform/input/sdl_input.h"
#include "platform/input/ui_event_system.h"
#include "platform/physics/raycast_hit.h"
#include "platform/render/camera.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "table_bodies_fixture.h"

namespace table_testing {
namespace {

using Com::Zq::Pushfield::CoinToucher;
using engine::Vector2;
using engine::Vector3;

// A camera at z = -10 looking along +z, so a press in the middle of the screen casts its ray
// along the z axis; a toucher; and the recorded "CoinTouch".
class CoinToucherTest : public TableTest {
 protected:
  explicit CoinToucherTest(engine::Platform platform = engine::Platform::DesktopPlayer)
      : TableTest(platform) {}

  void SetUp() override {
    TableTest::SetUp();
    Define({"CoinTouch"});
    engine().screen().SetSize(1000, 2000);
    engine::SceneObject& camera = engine().CreateObject("Camera");
    ASSERT_TRUE(camera.SetTag("MainCamera"));
    camera.transform().SetPosition({0, 0, -10});
    camera.AddComponent<engine::Camera>();
    engine().CreateObject("Toucher").AddComponent<CoinToucher>();
    Step();
  }

  // A touch area: a box 1 unit deep whose front face is at z, with the tag and on the layer
  // given.
  engine::SceneObject& MakeArea(float z, const char* tag, int layer) {
    engine::SceneObject& o = MakeBox("Area", {0, 0, z + 0.5f}, {4, 4, 1});
    EXPECT_TRUE(o.SetTag(tag));
    EXPECT_TRUE(o.SetLayer(layer));
    return o;
  }
  // A full-screen UI image that catches the pointer.
  void MakeUiCover() {
    engine::SceneObject& c = engine().CreateObject("Canvas");
    c.AddComponent<engine::RectTransform>();
    auto& canvas = c.AddComponent<engine::Canvas>();
    canvas.FitToScreen();
    engine::SceneObject& panel = engine().CreateObject("Panel", &c.transform());
    panel.AddComponent<engine::RectTransform>().sizeDelta = {1000, 2000};
    panel.transform().SetPosition({500, 1000, 0});
    panel.AddComponent<engine::Image>();
  }
  // A press in the middle of the screen, held for a few frames and released.
  void PressMiddle() {
    auto& input = engine().Service<engine::Input>();
    input.PressAt({500, 1000});
    Steps(3);
    input.ReleaseAt({500, 1000});
    Step();
  }
};

TEST_F(CoinToucherTest, PressOnATouchAreaReportsTheHit) {
  engine::SceneObject& area = MakeArea(0.0f, "TouchClickArea", kTouchLayer);
  Step();
  PressMiddle();  // held for three frames: reported once
  ASSERT_EQ(CallNames(), std::vector<std::string>{"CoinTouch"});
  // The hit reaches the script as a table of named fields.
  Run("function hitField(name) return calls[1].args[1][name] end");
  auto field = [&](const char* name) {
    const auto result = manager->CallFunction("hitField", {engine::Value(name)});
    return result && !result->empty() ? result->front() : engine::Value();
  };
  const engine::Value pointValue = field("point");
  const auto* point = pointValue.get_if<Vector3>();
  ASSERT_NE(point, nullptr);
  EXPECT_NEAR(point->z, 0.0f, 1e-3);
  EXPECT_NEAR(point->x, 0.0f, 1e-3);
  const engine::Value normalValue = field("normal");
  const auto* normal = normalValue.get_if<Vector3>();
  ASSERT_NE(normal, nullptr);
  EXPECT_NEAR(normal->z, -1.0f, 1e-3);
  EXPECT_NEAR(Util::Float(field("distance")), 9.7f, 0.05f);  // from the near plane (0.3) to z = 0
  EXPECT_EQ(field("collider"),
            engine::Value(static_cast<engine::Component*>(area.GetComponent<engine::Collider>())));
  EXPECT_EQ(field("body"), engine::Value());            // a static collider has no body
  EXPECT_EQ(field("transform"), engine::Value(&area));  // a transform reads back as its object
}

TEST_F(CoinToucherTest, PressesThatReachNoTaggedTouchAreaReportNothing) {
  struct Case {
    const char* what;
    float z;
    const char* tag;
    int layer;
  };
  const std::vector<Case> cases = {
      {"beyond 40 units", 31.0f, "TouchClickArea", kTouchLayer},
      {"without the tag", 0.0f, "Machine", kTouchLayer},
      {"on another layer", 0.0f, "TouchClickArea", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::SceneObject& area = MakeArea(c.z, c.tag, c.layer);
    Step();
    const int before = CallCount();
    PressMiddle();
    EXPECT_EQ(CallCount(), before);
    engine().Destroy(area);
    Step();
  }
  // Just within reach: the same press reports.
  MakeArea(29.0f, "TouchClickArea", kTouchLayer);
  Step();
  PressMiddle();
  EXPECT_EQ(CallNames(), std::vector<std::string>{"CoinTouch"});
}

TEST_F(CoinToucherTest, PressOverTheUiCastsNoRay) {
  MakeArea(0.0f, "TouchClickArea", kTouchLayer);
  MakeUiCover();
  Step();
  PressMiddle();
  EXPECT_EQ(CallCount(), 0);
}

// The whole road from device events: SDL's mouse and touch events, the UI event system and
// the toucher. A window of 500 x 1000 shows the 1000 x 2000 screen.
TEST_F(CoinToucherTest, SdlPressesOnAButtonClickItAndPressesBesideItTouchTheTableOnce) {
  MakeArea(0.0f, "TouchClickArea", kTouchLayer);
  engine::SceneObject& c = engine().CreateObject("Canvas");
  c.AddComponent<engine::RectTransform>();
  c.AddComponent<engine::Canvas>().FitToScreen();
  engine::SceneObject& b = engine().CreateObject("Drop", &c.transform());
  b.AddComponent<engine::RectTransform>().sizeDelta = {200, 200};
  b.transform().SetPosition({500, 1000, 0});
  b.AddComponent<engine::Image>();
  int clicks = 0;
  b.AddComponent<engine::Button>().onClick.AddListener([&] { ++clicks; });
  engine().Service<engine::UiEventSystem>();
  engine::SdlInput sdl(engine());
  sdl.SetWindow(1, 500, 1000);
  Step();

  auto mouse = [&](Uint32 type, int x, int y, Uint32 which) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = 1;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    sdl.Handle(e);
  };
  auto finger = [&](Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = 55;
    e.tfinger.x = x;
    e.tfinger.y = y;
    sdl.Handle(e);
  };
  // On the button, with the mouse: a click, no table touch.
  mouse(SDL_MOUSEBUTTONDOWN, 250, 500, 0);
  Step();
  mouse(SDL_MOUSEBUTTONUP, 250, 500, 0);
  Step();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(CallCount(), 0);
  // Beside it (still over the touch area), with a finger and the mouse copy SDL makes of it.
  finger(SDL_FINGERDOWN, 0.5f, 0.4f);
  mouse(SDL_MOUSEBUTTONDOWN, 250, 400, SDL_TOUCH_MOUSEID);
  Step();
  finger(SDL_FINGERUP, 0.5f, 0.4f);
  mouse(SDL_MOUSEBUTTONUP, 250, 400, SDL_TOUCH_MOUSEID);
  Step();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(CallNames(), std::vector<std::string>{"CoinTouch"});
}

class CoinToucherPhoneTest : public CoinToucherTest {
 protected:
  CoinToucherPhoneTest() : CoinToucherTest(engine::Platform::Android) {}
};

TEST_F(CoinToucherPhoneTest, OnAPhoneTheFirstTouchDecides) {
  MakeArea(0.0f, "TouchClickArea", kTouchLayer);
  Step();
  auto& input = engine().Service<engine::Input>();
  input.TouchBegin(3, {500, 1000});
  Step();
  input.TouchEnd(3, {500, 1000});
  Step();
  EXPECT_EQ(CallCount(), 1);

  MakeUiCover();
  Step();
  input.TouchBegin(4, {500, 1000});
  Step();
  input.TouchEnd(4, {500, 1000});
  Step();
  EXPECT_EQ(CallCount(), 1);
}

}  // namespace
}  // namespace table_testing
