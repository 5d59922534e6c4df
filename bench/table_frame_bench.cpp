// The whole frame of the demo table with 1,000 coins on it: the built-in content's table scene
// and scripts (loaded the way the shell loads them, as plain scripts of a desktop editor), the
// pusher bar moving, the touch component polling, coin contacts, the zones' triggers, the
// scripts' frame listener and the physics steps. One iteration is one 1/60 s frame.
//
// The table is boxed in for the measurement (its walls raised and a wall across its front
// edge), so that the coins stay on it instead of falling into the catch zones; the scripts'
// first heap is topped up to 1,000 coins with copies of the first coin kind, dropped in layers
// and left to settle for four seconds before the frames are timed. TableFrame/square makes the
// added coins collide as the tuned coin of big heaps (see the physics layer's README).
//
// Counters: coins on the table and coins still awake at the end, and the 95th percentile and the
// longest of the timed frames (p95_ms, max_ms).
//
// Run a release build: cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPUSHER_BUILD_TESTS=OFF.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/shell/content.h"
#include "apps/shell/engine_config.h"
#include "apps/shell/options.h"
#include "apps/shell/physic_materials.h"
#include "apps/shell/render_materials.h"
#include "apps/shell/script_registrars.h"
#include "apps/shell/shell_classes.h"
#include "common/app_const.h"
#include "platform/core/scene_manager.h"
#include "platform/core/settings.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/coin_collider.h"
#include "platform/physics/physics_body.h"
#include "platform/script/lua_state.h"
#include "script/lua_manager.h"
#include "table/coin_item.h"
#include "table/pusher_move.h"
#include "table/pushfield_editor_data.h"

namespace {

namespace fs = std::filesystem;

constexpr double kFrame = 1.0 / 60.0;
constexpr int kCoins = 1000;
constexpr double kSettleSeconds = 4.0;

// The built-in content copied to a temporary folder, its scripts where a desktop editor reads
// its packaged scripts, and an engine set up on it as the shell sets one up.
class TableBench {
 public:
  TableBench() : root_(fs::temp_directory_path() / ("pusher-bench-" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_);
    const fs::path content = root_ / "content";
    fs::copy(PUSHER_CONTENT_DIR, content, fs::copy_options::recursive);
    fs::create_directories(content / "StreamingAssets");
    fs::copy(content / "lua", content / "StreamingAssets/lua", fs::copy_options::recursive);
    content_.emplace(shell::LoadContent(content, {}));

    shell::Options options;
    options.contentDir = content_->dir;
    options.dataRoot = root_ / "data";
    options.platform = engine::Platform::DesktopEditor;
    engine_ =
        std::make_unique<engine::Engine>(shell::MakeEngineConfig(content_->settings, options));
    engine_->SetService(std::make_shared<engine::Settings>(content_->settings));
    AppConst::Configure(content_->settings, *engine_);
    shell::ApplyRuntimeSettings(*engine_, shell::ReadRuntimeSettings(content_->settings));
    engine_->log().SetEnabled(false);
    shell::RegisterShellClasses(engine_->classes());
    shell::AddShellBindings(engine_->Service<engine::ScriptBindings>());
    engine_->scenes().SetAssetResolver(shell::RenderAssetResolver(
        shell::ReadRenderMaterials(content_->settings), engine_->Service<engine::BuiltInMeshes>(),
        shell::PhysicMaterialResolver(shell::ReadPhysicMaterials(content_->settings))));
    engine_->scenes().SetBuildList(content_->scenes);

    engine_->SetActiveScene(engine_->NewScene("SceneMain", -1, ""));
    engine::SceneObject& host = engine_->CreateObject("GameManager");
    engine_->KeepAcrossLoads(host);
    lua_ = &host.AddComponent<LuaManager>();
    lua_->InitStart();
  }
  ~TableBench() {
    engine_.reset();
    PusherMove::ResetClassState();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  TableBench(const TableBench&) = delete;
  TableBench& operator=(const TableBench&) = delete;

  engine::Engine& engine() { return *engine_; }

  // Runs frames until the scripts set the table up; false when they never do.
  bool WaitForTable() {
    for (int i = 0; i < 120; ++i) {
      engine_->Step(kFrame);
      if (engine_->Find("PushBar") != nullptr && PusherMove::pusherMoving) return true;
    }
    return false;
  }

  // Raises the walls, runs the side walls on to the front edge (closing the side gutters) and
  // closes the front edge, so that the heap stays on the table.
  void BoxIn() {
    Raise("WallBack", 0.0f, 0.0f);
    Raise("WallLeft", 0.6f, 1.2f);
    Raise("WallRight", 0.6f, 1.2f);
    engine::SceneObject& front = engine_->CreateObject("BenchFrontWall");
    front.transform().SetPosition({0.0f, 3.75f, -8.9f});
    front.AddComponent<engine::BoxCollider>().SetSize({5.4f, 8.0f, 0.2f});
  }

  // Copies of the first coin kind, in layers over the front part of the table. With `square`
  // each copy collides as the tuned coin of big heaps, a flat square 0.58 across, with the
  // kind's material.
  void AddCoins(int count, bool square) {
    auto* data = engine_->FindComponent<PushfieldEditorData>(true);
    const engine::SceneObject& kind = data->Coins.front().get()->sceneObject();
    for (int i = 0; i < count; ++i) {
      const int layer = i / 35, k = i % 35;
      const float shift = (layer % 2 == 0) ? 0.0f : 0.3f;
      engine::SceneObject& coin = engine_->Instantiate(kind);
      if (square) {
        auto* round = coin.GetComponent<engine::CoinCollider>();
        round->SetEnabled(false);
        auto& box = coin.AddComponent<engine::BoxCollider>();
        box.SetSize({0.58f, 0.1f, 0.58f});
        box.sharedMaterial = round->sharedMaterial;
      }
      coin.transform().SetPosition({-2.1f + 0.7f * static_cast<float>(k % 7) + shift,
                                    0.5f + 0.13f * static_cast<float>(layer),
                                    -12.5f + 0.75f * static_cast<float>(k / 7) + shift});
      coin.SetActive(true);
    }
  }

  // A wall 8 high, moved forward by `forward` and lengthened by `longer` along z.
  void Raise(const char* name, float forward, float longer) {
    auto* box = engine_->Find(name)->GetComponent<engine::BoxCollider>();
    box->SetSize({box->size().x, 8.0f, box->size().z + longer});
    box->SetCenter({0.0f, 3.0f, forward});
  }

  // Coins on the table (live coin bodies above the kill volume) and those awake.
  std::pair<int, int> CountCoins() {
    int on = 0, awake = 0;
    for (auto* coin : engine_->FindComponents<Com::Zq::Pushfield::CoinItem>()) {
      if (coin->transform().position().y < -1.0f) continue;
      ++on;
      auto* body = coin->sceneObject().GetComponent<engine::PhysicsBody>();
      if (body != nullptr && !body->IsSleeping()) ++awake;
    }
    return {on, awake};
  }

 private:
  fs::path root_;
  std::optional<shell::Content> content_;
  std::unique_ptr<engine::Engine> engine_;
  LuaManager* lua_ = nullptr;
};

void TableFrame(benchmark::State& state, bool square) {
  TableBench bench;
  if (!bench.WaitForTable()) {
    state.SkipWithError("the table's scripts did not set the table up");
    return;
  }
  bench.BoxIn();
  bench.AddCoins(kCoins - bench.CountCoins().first, square);
  for (int i = 0; i < static_cast<int>(kSettleSeconds / kFrame); ++i) bench.engine().Step(kFrame);

  std::vector<double> frames;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bench.engine().Step(kFrame);
    frames.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }

  const auto [on, awake] = bench.CountCoins();
  state.counters["coins"] = on;
  state.counters["awake"] = awake;
  if (!frames.empty()) {
    std::sort(frames.begin(), frames.end());
    state.counters["p95_ms"] = frames[frames.size() * 95 / 100];
    state.counters["max_ms"] = frames.back();
  }
}
BENCHMARK_CAPTURE(TableFrame, round, false)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK_CAPTURE(TableFrame, square, true)->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace
