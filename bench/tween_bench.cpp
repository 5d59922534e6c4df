// Per-frame cost of running tweens and the allocations a warm frame makes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "allocation_counter.h"
#include "platform/core/engine.h"
#include "platform/tween/tweener.h"

namespace {

constexpr int kTweens = 10000;

// The tweener's own pass over 10,000 endless float tweens; the argument is the ease.
void BM_AdvanceFloatTweens(benchmark::State& state) {
  const auto ease = static_cast<engine::Ease>(state.range(0));
  const long long atSetup = gAllocations.load();
  engine::Engine engine;
  auto& tweener = engine.Service<engine::Tweener>();
  std::vector<float> values(kTweens, 0.0f);
  for (int i = 0; i < kTweens; ++i) {
    float* v = &values[static_cast<std::size_t>(i)];
    tweener.To([v] { return *v; }, [v](float x) { *v = x; }, 1.0f, 1.0f)
        .SetLoops(-1, engine::LoopMode::Yoyo)
        .SetEase(ease);
  }
  // Warm up: every tween starts and the engine's own storage settles.
  for (int i = 0; i < 10; ++i) engine.Step(1.0 / 60);

  const long long before = gAllocations.load();
  long long frames = 0;
  for (auto _ : state) {
    tweener.Advance();
    ++frames;
  }
  const long long allocations = gAllocations.load() - before;
  benchmark::DoNotOptimize(values.data());
  // Shows that the counter is live: creating the tweens does allocate.
  state.counters["setup_allocs"] = static_cast<double>(before - atSetup);
  state.counters["ns_per_tween"] =
      benchmark::Counter(static_cast<double>(frames) * kTweens,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_frame"] =
      frames > 0 ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_AdvanceFloatTweens)
    ->Unit(benchmark::kMicrosecond)
    ->ArgName("ease")
    ->Arg(static_cast<int>(engine::kDefaultEase))
    ->Arg(static_cast<int>(engine::Ease::Linear))
    ->Arg(static_cast<int>(engine::Ease::InOutSine))
    ->Arg(static_cast<int>(engine::Ease::OutElastic));

// The whole engine frame with the tweens in it, to see the allocations of a full Step.
void BM_EngineFrameWithTweens(benchmark::State& state) {
  engine::Engine engine;
  auto& tweener = engine.Service<engine::Tweener>();
  std::vector<float> values(kTweens, 0.0f);
  for (int i = 0; i < kTweens; ++i) {
    float* v = &values[static_cast<std::size_t>(i)];
    tweener.To([v] { return *v; }, [v](float x) { *v = x; }, 1.0f, 1.0f)
        .SetLoops(-1, engine::LoopMode::Restart);
  }
  for (int i = 0; i < 10; ++i) engine.Step(1.0 / 60);
  const long long before = gAllocations.load();
  long long frames = 0;
  for (auto _ : state) {
    engine.Step(1.0 / 60);
    ++frames;
  }
  const long long allocations = gAllocations.load() - before;
  state.counters["allocs_per_frame"] =
      frames > 0 ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_EngineFrameWithTweens)->Unit(benchmark::kMicrosecond);

}  // namespace
