// CPU cost of building the UI draw list of a canvas of 200 widgets (100 images of the three
// kinds the loading screen uses, 100 texts, a tenth of them counters whose digits change every
// frame), and the allocations a warm frame makes (expected: none).
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "platform/core/engine.h"
#include "platform/platform_classes.h"
#include "platform/render/ui_draw_list.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/mask.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_draw_list_builder.h"

namespace {

using namespace engine;

constexpr int kWidgets = 200;

struct Scene {
  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  std::vector<Text*> counters;
};

RectTransform& Add(Engine& engine, const std::string& name, Transform& parent, Vector2 size,
                   Vector2 at) {
  SceneObject& o = engine.CreateObject(name, &parent);
  auto& rt = o.AddComponent<RectTransform>();
  rt.sizeDelta = size;
  rt.SetAnchoredPosition(at);
  return rt;
}

void Build(Scene& scene) {
  Engine& engine = *scene.engine;
  RegisterPlatformClasses(engine.classes());
  SceneObject& root = engine.CreateObject("Canvas");
  root.AddComponent<RectTransform>();
  root.AddComponent<Canvas>().FitToScreen();
  // Two panels, one faded and one clipped by a mask, ten rows of ten widgets each.
  RectTransform& faded = Add(engine, "Faded", root.transform(), {1000, 900}, {0, 450});
  faded.sceneObject().AddComponent<CanvasGroup>().SetAlpha(0.8f);
  RectTransform& clipped = Add(engine, "Clipped", root.transform(), {1000, 900}, {0, -450});
  clipped.sceneObject().AddComponent<Image>();
  clipped.sceneObject().AddComponent<Mask>();
  const char* labels[] = {"金币", "Level 12", "每日任务", "Bonus x2", "签到奖励"};
  for (int i = 0; i < kWidgets; ++i) {
    Transform& panel = (i % 2 == 0 ? faded : clipped).transform();
    const float x = static_cast<float>((i / 2) % 10) * 95.0f - 430.0f;
    const float y = static_cast<float>((i / 2) / 10) * 85.0f - 400.0f;
    RectTransform& rt = Add(engine, "W" + std::to_string(i), panel, {90, 80}, {x, y});
    if (i % 4 < 2) {
      auto& image = rt.sceneObject().AddComponent<Image>();
      image.type = i % 3 == 0 ? Image::Type::Sliced
                              : (i % 3 == 1 ? Image::Type::Filled : Image::Type::Simple);
      image.borderMin = {10, 10};
      image.borderMax = {10, 10};
      image.SetFillAmount(0.6f);
      if (i % 8 == 0) rt.sceneObject().AddComponent<Button>();
    } else {
      auto& text = rt.sceneObject().AddComponent<Text>();
      text.fontSize = 22;
      text.alignment = TextAlignment::Center;
      if (i % 10 == 2) {
        text.text = "000000";
        scene.counters.push_back(&text);
      } else {
        text.text = labels[i % 5];
      }
    }
  }
}

void Tick(Scene& scene, long long frame) {
  // Counters change every frame: six digits, so the strings keep their storage.
  for (std::size_t i = 0; i < scene.counters.size(); ++i) {
    std::array<char, 8> digits{};
    const long long value = (frame * 37 + static_cast<long long>(i) * 1001) % 1000000;
    auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    std::string& text = scene.counters[i]->text;
    text.assign(static_cast<std::size_t>(6 - (end - digits.data())), '0');
    text.append(digits.data(), end);
  }
}

void BM_UiDrawList200Widgets(benchmark::State& state) {
  Scene scene;
  Build(scene);
  UiDrawListBuilder& builder = scene.engine->Service<UiDrawListBuilder>();
  UiDrawList list;
  // Warm: every glyph of the texts and of the ten digits rasterised, every buffer grown.
  for (long long frame = 0; frame < 10; ++frame) {
    Tick(scene, frame);
    builder.Build(list);
  }
  long long frames = 0;
  const long long before = gAllocations.load();
  for (auto _ : state) {
    Tick(scene, frames + 10);
    builder.Build(list);
    benchmark::DoNotOptimize(list.vertices.data());
    ++frames;
  }
  const long long allocations = gAllocations.load() - before;
  state.counters["allocs_per_frame"] =
      frames > 0 ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
  state.counters["commands"] = static_cast<double>(list.commands.size());
  state.counters["vertices"] = static_cast<double>(list.vertices.size());
}
BENCHMARK(BM_UiDrawList200Widgets)->Unit(benchmark::kMicrosecond);

}  // namespace
