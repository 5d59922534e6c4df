// What drawing a frame of the table costs: the table, walls and pusher with N coins, plus a
// canvas of 200 widgets (a UI draw list built by hand, as the UI layer would hand it over), in a
// 1080 x 1920 offscreen window. Run without a display; SDL's offscreen driver draws through the
// system's GL (llvmpipe here).
//
//   DrawQueue/N   the CPU side alone: walking the scene, culling, sorting and batching
//   FrameCpu/N    FrameRenderer::Render: the above plus filling the instance and UI buffers and
//                 issuing every GL call, without waiting for the pictures to be finished
//   FrameTime/N   the whole frame until the picture is done (glFinish): on llvmpipe, mostly the
//                 rasterisation of 1080 x 1920 pixels on the CPU
// Counters: drawCalls and instances per frame, and allocs, the heap allocations per frame once
// warm (counted by this program's operator new).

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <string>

#include "allocation_counter.h"
#include "platform/core/engine.h"
#include "platform/platform_classes.h"
#include "platform/render/built_in_meshes.h"
#include "platform/render/camera.h"
#include "platform/render/gl/window_host.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/texture.h"
#include "platform/render/ui_draw_list.h"

namespace {

namespace fs = std::filesystem;
using namespace engine;

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
constexpr int kWidgets = 200;

std::shared_ptr<Material> Coloured(Color color) {
  auto material = std::make_shared<Material>();
  material->SetColor(color);
  return material;
}

void AddMesh(Engine& engine, const std::shared_ptr<Mesh>& mesh,
             const std::shared_ptr<Material>& material, Vector3 position, Vector3 scale) {
  SceneObject& object = engine.CreateObject("mesh");
  object.transform().SetPosition(position);
  object.transform().SetLocalScale(scale);
  auto& renderer = object.AddComponent<MeshRenderer>();
  renderer.mesh = mesh;
  renderer.sharedMaterial = material;
}

std::shared_ptr<Texture> Solid(int size, std::uint8_t alpha) {
  auto texture = std::make_shared<Texture>();
  texture->width = texture->height = size;
  texture->pixels.assign(static_cast<std::size_t>(size * size * 4), 255);
  for (std::size_t i = 3; i < texture->pixels.size(); i += 4) texture->pixels[i] = alpha;
  return texture;
}

// Four panels of fifty widgets: forty images cut from one atlas and ten texts from the glyph
// atlas each, every widget its own command, as a canvas hands them over.
void BuildWidgets(UiDrawList& list, const Texture* atlas, const Texture* glyphs) {
  for (int panel = 0; panel < 4; ++panel) {
    for (int w = 0; w < kWidgets / 4; ++w) {
      const bool text = w >= 40;
      const float x = 40.0f + static_cast<float>(w % 10) * 100.0f;
      const float y =
          200.0f + static_cast<float>(panel) * 400.0f + static_cast<float>(w / 10) * 70.0f;
      const auto base = static_cast<std::uint32_t>(list.vertices.size());
      const Color tint = text ? Color{1, 1, 1, 1} : Color{0.8f, 0.7f, 0.3f, 0.9f};
      list.vertices.push_back({{x, y}, {0, 0}, tint});
      list.vertices.push_back({{x + 90, y}, {1, 0}, tint});
      list.vertices.push_back({{x + 90, y + 60}, {1, 1}, tint});
      list.vertices.push_back({{x, y + 60}, {0, 1}, tint});
      UiDrawCommand command;
      command.texture = text ? glyphs : atlas;
      command.alphaOnly = text;
      command.firstIndex = static_cast<std::uint32_t>(list.indices.size());
      command.indexCount = 6;
      list.indices.insert(list.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
      list.commands.push_back(command);
    }
  }
}

class RenderScene {
 public:
  explicit RenderScene(int coins)
      : root_(fs::temp_directory_path() / ("pusher-render-bench-" + std::to_string(::getpid()))) {
    EngineConfig config;
    config.application.dataRoot = root_ / "data";
    config.application.contentDir = root_ / "content";
    engine_ = std::make_unique<Engine>(std::move(config));
    RegisterPlatformClasses(engine_->classes());
    GlWindow::Options options;
    options.offscreen = true;
    options.width = kWidth;
    options.height = kHeight;
    std::string error;
    host_ = WindowHost::Open(*engine_, options, error);
    if (!host_) {
      error_ = error;
      return;
    }
    Engine& e = *engine_;
    BuiltInMeshes& meshes = e.Service<BuiltInMeshes>();
    SceneObject& cameraObject = e.CreateObject("Main Camera");
    cameraObject.transform().SetPosition({0, 6.5f, -3.5f});
    cameraObject.transform().SetEulerAngles({32, 180, 0});
    cameraObject.AddComponent<Camera>();
    e.CreateObject("Sun").AddComponent<Light>();
    // Ten platforms, three walls and the pusher bar, as the table scene has them.
    auto top = Coloured({0.16f, 0.42f, 0.3f});
    for (int i = 0; i < 10; ++i) {
      AddMesh(e, meshes.box(), top,
              {-1.67f + 1.67f * static_cast<float>(i % 3), -0.25f, -12.3f + 1.3f * (i / 3)},
              {1.67f, 0.5f, 1.33f});
    }
    auto wall = Coloured({0.55f, 0.58f, 0.66f});
    AddMesh(e, meshes.box(), wall, {0, 0.75f, -17.1f}, {5.4f, 2, 0.2f});
    AddMesh(e, meshes.box(), wall, {-2.6f, 0.75f, -13.5f}, {0.2f, 2, 7.2f});
    AddMesh(e, meshes.box(), wall, {2.6f, 0.75f, -13.5f}, {0.2f, 2, 7.2f});
    AddMesh(e, meshes.box(), Coloured({0.78f, 0.8f, 0.85f}), {0, 0.41f, -15.27f}, {4.9f, 0.8f, 2});
    // Coins of two kinds spread over the table in heaps.
    auto gold = Coloured({1.0f, 0.78f, 0.22f});
    auto silver = Coloured({0.82f, 0.84f, 0.88f});
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(-2.3f, 2.3f), along(-16.5f, -9.2f);
    for (int i = 0; i < coins; ++i) {
      AddMesh(e, meshes.cylinder(), i % 3 == 0 ? silver : gold,
              {across(random), 0.05f + 0.1f * static_cast<float>(i / 400), along(random)},
              {0.7f, 0.1f, 0.7f});
    }
    atlas_ = Solid(64, 255);
    glyphs_ = Solid(64, 160);
    BuildWidgets(list_, atlas_.get(), glyphs_.get());
    host_->renderer().SetUiListOverride(&list_);
  }
  ~RenderScene() {
    host_.reset();
    engine_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  bool ok() const { return host_ != nullptr; }
  const std::string& error() const { return error_; }
  Engine& engine() { return *engine_; }
  FrameRenderer& renderer() { return host_->renderer(); }

 private:
  fs::path root_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<WindowHost> host_;
  std::shared_ptr<Texture> atlas_, glyphs_;
  UiDrawList list_;
  std::string error_;
};

void Report(benchmark::State& state, RenderScene& scene, long allocations) {
  const DrawStats& stats = scene.renderer().stats();
  state.counters["drawCalls"] = stats.drawCalls;
  state.counters["instances"] = stats.instances;
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void Warm(RenderScene& scene) {
  for (int i = 0; i < 3; ++i) scene.renderer().Render();
  glFinish();
}

void DrawQueueBuild(benchmark::State& state) {
  RenderScene scene(static_cast<int>(state.range(0)));
  if (!scene.ok()) {
    state.SkipWithError(scene.error().c_str());
    return;
  }
  Warm(scene);
  DrawQueue queue;
  const Mesh& quad = *scene.engine().Service<BuiltInMeshes>().quad();
  queue.Build(scene.engine(), quad);
  const long long before = gAllocations.load();
  for (auto _ : state) {
    queue.Build(scene.engine(), quad);
    benchmark::DoNotOptimize(queue.items().data());
  }
  Report(state, scene, gAllocations.load() - before);
  state.counters["drawn"] = static_cast<double>(queue.items().size());
}

void FrameCpu(benchmark::State& state) {
  RenderScene scene(static_cast<int>(state.range(0)));
  if (!scene.ok()) {
    state.SkipWithError(scene.error().c_str());
    return;
  }
  Warm(scene);
  const long long before = gAllocations.load();
  for (auto _ : state) {
    scene.renderer().Render();
    state.PauseTiming();
    glFinish();  // the previous frame's pixels are not billed to the next one
    state.ResumeTiming();
  }
  Report(state, scene, gAllocations.load() - before);
}

void FrameTime(benchmark::State& state) {
  RenderScene scene(static_cast<int>(state.range(0)));
  if (!scene.ok()) {
    state.SkipWithError(scene.error().c_str());
    return;
  }
  Warm(scene);
  const long long before = gAllocations.load();
  for (auto _ : state) {
    scene.renderer().Render();
    glFinish();
  }
  Report(state, scene, gAllocations.load() - before);
}

BENCHMARK(DrawQueueBuild)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameCpu)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameTime)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
