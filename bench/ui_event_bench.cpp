// What the UI event system costs a frame: the hit test over every raycast target and the
// pointer events, with 500 targets on the screen.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/input/ui_event_system.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/mask.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/text.h"

namespace {

namespace fs = std::filesystem;

// 500 raycast targets on a 1080 x 1920 screen: 20 panels of 12 buttons, each button an image
// with a text label (480 targets), the panels' 20 backgrounds, all under one canvas; the first
// panel is a masked scroll list. Buttons are 80 x 60, so a point hits a few targets at most.
class UiScene {
 public:
  UiScene() : root_(fs::temp_directory_path() / ("pusher-bench-" + std::to_string(::getpid()))) {
    engine::EngineConfig config;
    config.application.dataRoot = root_ / "data";
    config.application.contentDir = root_ / "content";
    engine_ = std::make_unique<engine::Engine>(std::move(config));
    engine_->screen().SetSize(1080, 1920);
    engine::SceneObject& c = engine_->CreateObject("Canvas");
    c.AddComponent<engine::RectTransform>();
    c.AddComponent<engine::Canvas>().FitToScreen();
    int targets = 0;
    for (int panel = 0; panel < 20; ++panel) {
      const float px = 270.0f + 540.0f * static_cast<float>(panel % 2);
      const float py = 96.0f + 192.0f * static_cast<float>(panel / 2);
      engine::SceneObject& p = Box("Panel" + std::to_string(panel), {px, py}, {520, 180}, c);
      ++targets;
      engine::SceneObject* holder = &p;
      if (panel == 0) {
        p.AddComponent<engine::Mask>();
        auto& scroll = p.AddComponent<engine::ScrollRect>();
        holder = &Box("Content", {px, py}, {520, 600}, p);
        ++targets;
        scroll.content = holder->GetComponent<engine::RectTransform>();
        scroll.horizontal = false;
      }
      for (int b = 0; b < 12 && targets < 500; ++b) {
        const float bx = px - 225.0f + 90.0f * static_cast<float>(b % 6);
        const float by = py - 40.0f + 80.0f * static_cast<float>(b / 6);
        engine::SceneObject& button =
            Box("Button" + std::to_string(b), {bx, by}, {80, 60}, *holder);
        button.AddComponent<engine::Button>();
        ++targets;
        if (targets < 500) {
          engine::SceneObject& label = engine_->CreateObject("Label", &button.transform());
          label.AddComponent<engine::RectTransform>().sizeDelta = {70, 40};
          label.transform().SetPosition({bx, by, 0});
          label.AddComponent<engine::Text>().text = "Go";
          ++targets;
        }
      }
    }
    targets_ = targets;
    ui_ = &engine_->Service<engine::UiEventSystem>();
    input_ = &engine_->Service<engine::Input>();
  }
  ~UiScene() {
    engine_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  UiScene(const UiScene&) = delete;
  UiScene& operator=(const UiScene&) = delete;

  engine::UiEventSystem& ui() { return *ui_; }
  engine::Input& input() { return *input_; }
  int targets() const { return targets_; }

 private:
  engine::SceneObject& Box(const std::string& name, engine::Vector2 centre, engine::Vector2 size,
                           engine::SceneObject& parent) {
    engine::SceneObject& o = engine_->CreateObject(name, &parent.transform());
    o.AddComponent<engine::RectTransform>().sizeDelta = size;
    o.transform().SetPosition({centre.x, centre.y, 0});
    o.AddComponent<engine::Image>();
    return o;
  }

  fs::path root_;
  std::unique_ptr<engine::Engine> engine_;
  engine::UiEventSystem* ui_ = nullptr;
  engine::Input* input_ = nullptr;
  int targets_ = 0;
};

// One hit test at a point over a button.
void RaycastAll500(benchmark::State& state) {
  UiScene scene;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.ui().RaycastAll({520, 600}));
  }
  state.counters["targets"] = scene.targets();
}
BENCHMARK(RaycastAll500);

// The event system's frame with the mouse moving over the buttons (hover enter and exit).
void FrameMouseHover500(benchmark::State& state) {
  UiScene scene;
  float x = 0;
  for (auto _ : state) {
    x = x >= 1070 ? 0 : x + 7;
    scene.input().InjectPointerMove({x, 600});
    scene.input().Sample();
    scene.ui().Process();
  }
  state.counters["targets"] = scene.targets();
}
BENCHMARK(FrameMouseHover500);

// The event system's frame while a finger drags the masked scroll list up and down.
void FrameTouchDragList500(benchmark::State& state) {
  UiScene scene;
  scene.input().TouchBegin(0, {270, 96});
  scene.input().Sample();
  scene.ui().Process();
  int frame = 0;
  for (auto _ : state) {
    const float y = 96.0f + static_cast<float>((frame++ % 40) - 20);
    scene.input().TouchMove(0, {270, y});
    scene.input().Sample();
    scene.ui().Process();
  }
  state.counters["targets"] = scene.targets();
}
BENCHMARK(FrameTouchDragList500);

}  // namespace

BENCHMARK_MAIN();
