// The scratch card's costs: one stroke of the brush across a 512 x 512 cover, and a frame of the
// table's scratch card (a drag segment, the progress read and the widget's checks).
#include <benchmark/benchmark.h>

#include "platform/core/engine.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scratch_card.h"
#include "platform/ui/scratch_card_manager.h"
#include "platform/ui/scratch_cover.h"
#include "table/pushfield_scratch_card.h"

namespace {

constexpr int kSize = 512;

// One stroke from corner to corner (or across the middle), on a fresh cover each time; the
// arguments are the brush radius and softness in pixels and whether the stroke is diagonal.
void BM_StrokeAcross512Cover(benchmark::State& state) {
  engine::ScratchCover cover;
  cover.Reset(kSize, kSize, engine::Color{0.7f, 0.7f, 0.7f, 1.0f});
  const engine::ScratchBrush brush{static_cast<float>(state.range(0)),
                                   static_cast<float>(state.range(1))};
  const bool diagonal = state.range(2) != 0;
  const engine::Vector2 from =
      diagonal ? engine::Vector2{0.0f, 0.0f} : engine::Vector2{0.0f, 256.0f};
  const engine::Vector2 to =
      diagonal ? engine::Vector2{512.0f, 512.0f} : engine::Vector2{512.0f, 256.0f};
  std::uint64_t erased = 0;
  for (auto _ : state) {
    state.PauseTiming();
    cover.Restore();
    state.ResumeTiming();
    erased = cover.Erase(from, to, brush);
    benchmark::DoNotOptimize(erased);
  }
  state.counters["erased_share"] = cover.progress();
}
BENCHMARK(BM_StrokeAcross512Cover)
    ->Args({24, 0, 1})
    ->Args({24, 8, 1})
    ->Args({24, 0, 0})
    ->Args({64, 16, 1})
    ->Unit(benchmark::kMicrosecond);

// A frame of scratching on the table's card: the card takes one drag segment of 12 pixels
// (a finger moving 720 pixels a second at 60 frames a second) and the widget reads the progress
// and checks its marks. Both marks are passed already, so no script is called.
void BM_ScratchFrameOnTheTableCard(benchmark::State& state) {
  engine::Engine engine;
  engine::SceneObject& object = engine.CreateObject("Card");
  object.AddComponent<engine::RectTransform>().sizeDelta = {kSize, kSize};
  auto& card = object.AddComponent<engine::ScratchCard>();
  card.coverSize = {kSize, kSize};
  card.brushRadius = 24.0f;
  auto& tracker = object.AddComponent<engine::EraseProgressTracker>();
  auto& widget = object.AddComponent<PushfieldScratchCard>();
  widget.CardProgress = &tracker;
  widget.isCostTicket = true;
  widget.isComplete = true;
  engine::ScratchCover& cover = card.cover();
  float x = 0.0f;
  float y = 24.0f;
  for (auto _ : state) {
    const engine::Vector2 from{x, y};
    x += 12.0f;
    if (x > kSize) {
      x = 0.0f;
      y = y + 48.0f > kSize ? 24.0f : y + 48.0f;
      if (y == 24.0f) {
        state.PauseTiming();
        cover.Restore();
        state.ResumeTiming();
      }
    }
    cover.Erase(from, {x, y}, engine::ScratchBrush{24.0f, 0.0f});
    widget.Update();
    benchmark::DoNotOptimize(widget.currentProgress);
  }
}
BENCHMARK(BM_ScratchFrameOnTheTableCard)->Unit(benchmark::kMicrosecond);

// The progress update alone, as every frame runs it whether or not the card is being scratched.
void BM_ProgressUpdate(benchmark::State& state) {
  engine::Engine engine;
  engine::SceneObject& object = engine.CreateObject("Card");
  object.AddComponent<engine::RectTransform>().sizeDelta = {kSize, kSize};
  auto& card = object.AddComponent<engine::ScratchCard>();
  card.coverSize = {kSize, kSize};
  auto& tracker = object.AddComponent<engine::EraseProgressTracker>();
  auto& widget = object.AddComponent<PushfieldScratchCard>();
  widget.CardProgress = &tracker;
  widget.isCostTicket = true;
  widget.isComplete = true;
  card.cover().Erase({0.0f, 0.0f}, {512.0f, 512.0f}, engine::ScratchBrush{24.0f, 0.0f});
  for (auto _ : state) {
    widget.Update();
    benchmark::DoNotOptimize(widget.currentProgress);
  }
}
BENCHMARK(BM_ProgressUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
