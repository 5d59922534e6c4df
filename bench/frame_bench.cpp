// What a frame and template copies cost the engine, without any game code in the way.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/class_builder.h"
#include "platform/core/engine.h"

namespace {

namespace fs = std::filesystem;

// A per-frame component with nothing to do: what is measured is the engine's walk.
class Idle : public engine::Component {
 public:
  void Update() override {}
};

// A small described component, so that copies carry field values.
class Coin : public engine::Component {
 public:
  int value = 1;
  float weight = 0.5f;
};

// The engine's data root lives in a temporary folder removed afterwards.
class BenchEngine {
 public:
  BenchEngine()
      : root_(fs::temp_directory_path() / ("pusher-bench-" + std::to_string(::getpid()))) {
    engine::EngineConfig config;
    config.application.dataRoot = root_ / "data";
    config.application.contentDir = root_ / "content";
    engine_ = std::make_unique<engine::Engine>(std::move(config));
  }
  ~BenchEngine() {
    engine_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  BenchEngine(const BenchEngine&) = delete;
  BenchEngine& operator=(const BenchEngine&) = delete;
  engine::Engine& operator*() { return *engine_; }
  engine::Engine* operator->() { return engine_.get(); }

 private:
  fs::path root_;
  std::unique_ptr<engine::Engine> engine_;
};

void FrameOfIdleObjects(benchmark::State& state) {
  BenchEngine engine;
  const auto count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    engine->CreateObject("idle " + std::to_string(i)).AddComponent<Idle>();
  }
  engine->Step(1.0 / 60.0);  // the starts run in the first frame: keep them out of the figure
  for (auto _ : state) engine->Step(1.0 / 60.0);
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["objects"] = count;
}
BENCHMARK(FrameOfIdleObjects)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// A root with 19 descendants, three children to a parent, each object carrying one Coin.
std::unique_ptr<engine::SceneObject> MakeCoinStack(engine::Engine& engine) {
  std::unique_ptr<engine::SceneObject> root = engine.CreateTemplate("stack");
  root->AddComponent<Coin>();
  int made = 1;
  std::vector<engine::Transform*> parents = {&root->transform()};
  for (std::size_t next = 0; made < 20; ++next) {
    engine::SceneObject& child =
        engine.CreateObject("coin " + std::to_string(made), parents[next / 3]);
    Coin& coin = child.AddComponent<Coin>();
    coin.value = made;
    parents.push_back(&child.transform());
    ++made;
  }
  return root;
}

void CopyAndDestroyTemplates(benchmark::State& state) {
  BenchEngine engine;
  engine::Describe<Coin>(engine->classes(), "Coin", "Component")
      .Field("value", &Coin::value)
      .Field("weight", &Coin::weight);
  const std::unique_ptr<engine::SceneObject> stack = MakeCoinStack(*engine);
  const auto copies = static_cast<int>(state.range(0));
  std::vector<engine::SceneObject*> made;
  made.reserve(static_cast<std::size_t>(copies));
  for (auto _ : state) {
    made.clear();
    for (int i = 0; i < copies; ++i) made.push_back(&engine->Instantiate(*stack));
    for (engine::SceneObject* copy : made) engine->Destroy(*copy);
    engine->Step(1.0 / 60.0);
  }
  state.SetItemsProcessed(state.iterations() * copies);
  state.counters["objects_per_copy"] = 20;
}
BENCHMARK(CopyAndDestroyTemplates)->Arg(1'000)->Unit(benchmark::kMillisecond);

}  // namespace
