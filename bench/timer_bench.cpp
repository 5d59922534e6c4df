// Per-frame cost of the timer service's passes over many scheduled actions, and the allocations
// a warm pass makes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "allocation_counter.h"
#include "platform/core/engine.h"
#include "ui/timer_tools.h"

namespace {

using Com::Zq::Utils::TimerTools;

constexpr int kActions = 10000;

void Report(benchmark::State& state, long long passes, long long allocations, long long setup,
            long long calls) {
  state.counters["setup_allocs"] = static_cast<double>(setup);
  state.counters["ns_per_action"] =
      benchmark::Counter(static_cast<double>(passes) * kActions,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_pass"] =
      passes > 0 ? static_cast<double>(allocations) / static_cast<double>(passes) : 0.0;
  state.counters["calls_per_pass"] =
      passes > 0 ? static_cast<double>(calls) / static_cast<double>(passes) : 0.0;
}

// The late pass over 10,000 repeating actions. Argument 1: every action is due on every pass
// (interval 0, so each one runs and is rescheduled); 0: none is due (each is only checked).
void BM_LatePassRepeating(benchmark::State& state) {
  const bool due = state.range(0) != 0;
  const long long atSetup = gAllocations.load();
  engine::Engine engine;
  TimerTools* tools = TimerTools::Instance(engine);
  tools->InitTimerTools();
  long long calls = 0;
  for (int i = 0; i < kActions; ++i) {
    tools->AddAction([&calls] { ++calls; }, due ? 0.0f : 1.0e6f, true, "bench", false);
  }
  // Warm up: the pending actions join the late list and the engine's own storage settles.
  for (int i = 0; i < 10; ++i) engine.Step(1.0 / 60);

  calls = 0;
  const long long before = gAllocations.load();
  long long passes = 0;
  for (auto _ : state) {
    tools->LateUpdate();
    ++passes;
  }
  Report(state, passes, gAllocations.load() - before, before - atSetup, calls);
}
BENCHMARK(BM_LatePassRepeating)->Unit(benchmark::kMicrosecond)->ArgName("due")->Arg(1)->Arg(0);

// 10,000 one-shot actions that each schedule their successor when they run: every pass runs
// them all, deletes them and takes the successors in from the pending list.
struct Chain {
  TimerTools* tools = nullptr;
  long long calls = 0;
  void Run() {
    ++calls;
    tools->AddAction([this] { Run(); }, 0.0f, false, "bench", false);
  }
};

void BM_LatePassOneShotChurn(benchmark::State& state) {
  const long long atSetup = gAllocations.load();
  engine::Engine engine;
  TimerTools* tools = TimerTools::Instance(engine);
  tools->InitTimerTools();
  Chain chain;
  chain.tools = tools;
  for (int i = 0; i < kActions; ++i) {
    tools->AddAction([&chain] { chain.Run(); }, 0.0f, false, "bench", false);
  }
  for (int i = 0; i < 10; ++i) engine.Step(1.0 / 60);

  chain.calls = 0;
  const long long before = gAllocations.load();
  long long passes = 0;
  for (auto _ : state) {
    tools->LateUpdate();
    ++passes;
  }
  Report(state, passes, gAllocations.load() - before, before - atSetup, chain.calls);
}
BENCHMARK(BM_LatePassOneShotChurn)->Unit(benchmark::kMillisecond);

}  // namespace
