// The download engine end to end against a loopback server: 1,000 small queued downloads
// through AssetsManager.Get (downloads per second, frames needed, the per-frame cost of the
// download core's update) and one 200 MB ".zip" (throughput and peak memory).

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "download/assets_manager.h"
#include "download/download_manager.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSmallDownloads = 1000;
constexpr std::size_t kSmallBytes = 2048;
constexpr std::int64_t kZipBytes = 200ll * 1000 * 1000;

std::int64_t ProcStatusBytes(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stoll(line.substr(prefix.size())) * 1024;
  }
  return 0;
}

// Serves /small/<n> (kSmallBytes) and /big.zip (kZipBytes, generated piece by piece, so the
// server holds no copy of the body).
class LoopbackServer {
 public:
  LoopbackServer() {
    server_.set_keep_alive_timeout(1);
    server_.set_tcp_nodelay(true);
    const std::string small(kSmallBytes, 's');
    server_.Get(R"(/small/(\d+)\.bin)", [small](const httplib::Request&, httplib::Response& res) {
      res.set_content(small, "application/octet-stream");
    });
    server_.Get("/big.zip", [](const httplib::Request& req, httplib::Response& res) {
      const_cast<httplib::Request&>(req).ranges.clear();
      res.set_content_provider(static_cast<std::size_t>(kZipBytes), "application/zip",
                               [](std::size_t, std::size_t want, httplib::DataSink& sink) {
                                 static const std::string piece(256 * 1024, 'z');
                                 return sink.write(piece.data(), std::min(want, piece.size()));
                               });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    server_.stop();
    thread_.join();
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// An engine on a fresh data root with the two managers, and the time spent between the end of
// the completions phase and the update hooks: the per-frame updates, which here are the
// download manager's update of the core.
struct DownloadRig {
  explicit DownloadRig(const fs::path& root) {
    engine::EngineConfig config;
    config.application.dataRoot = root;
    engine = std::make_unique<engine::Engine>(config);
    engine->log().SetEnabled(false);
    engine::SceneObject& host = engine->CreateObject("DownloadHost");
    host.AddComponent<DownloadManager>();
    assets = &host.AddComponent<AssetsManager>();
    engine->AddHook(engine::FramePhase::Completions, [this] { updateStart = Clock::now(); });
    engine->AddHook(engine::FramePhase::Update, [this] {
      const double us =
          std::chrono::duration<double, std::micro>(Clock::now() - updateStart).count();
      updateMicros.push_back(us);
    });
  }
  std::unique_ptr<engine::Engine> engine;
  AssetsManager* assets = nullptr;
  Clock::time_point updateStart;
  std::vector<double> updateMicros;
};

fs::path FreshRoot(const char* name) {
  fs::path root = fs::temp_directory_path() / name;
  fs::remove_all(root);
  fs::create_directories(root);
  return root;
}

// Frame pacing: 0 steps as fast as the machine allows, 60 waits for each 1/60 s.
void BM_ThousandQueuedSmallDownloads(benchmark::State& state) {
  const int fps = static_cast<int>(state.range(0));
  LoopbackServer server;
  double frames = 0;
  double meanUpdate = 0;
  double maxUpdate = 0;
  int done = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path root = FreshRoot("pusher-download-bench-small");
    auto rig = std::make_unique<DownloadRig>(root);
    done = 0;
    state.ResumeTiming();
    for (int i = 0; i < kSmallDownloads; ++i) {
      rig->assets->Get(
          server.Base(), "small/" + std::to_string(i) + ".bin", 100,
          [&done](const DownloadSuccessedEventArg&) { ++done; },
          [&done](const DownloadFailedEventArg&) { ++done; });
    }
    int stepped = 0;
    auto next = Clock::now();
    while (done < kSmallDownloads) {
      rig->engine->Step(1.0 / 60.0);
      ++stepped;
      if (fps > 0) {
        next += std::chrono::microseconds(1'000'000 / fps);
        std::this_thread::sleep_until(next);
      }
    }
    state.PauseTiming();
    frames = stepped;
    double sum = 0;
    maxUpdate = 0;
    for (double us : rig->updateMicros) {
      sum += us;
      maxUpdate = std::max(maxUpdate, us);
    }
    meanUpdate =
        rig->updateMicros.empty() ? 0 : sum / static_cast<double>(rig->updateMicros.size());
    rig.reset();
    fs::remove_all(root);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSmallDownloads);
  state.counters["downloads_per_s"] = benchmark::Counter(
      static_cast<double>(kSmallDownloads) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["frames"] = frames;
  state.counters["core_update_mean_us"] = meanUpdate;
  state.counters["core_update_max_us"] = maxUpdate;
}
BENCHMARK(BM_ThousandQueuedSmallDownloads)
    ->Arg(0)
    ->Arg(60)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_TwoHundredMegabyteZip(benchmark::State& state) {
  LoopbackServer server;
  std::int64_t peakDelta = 0;
  double frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path root = FreshRoot("pusher-download-bench-zip");
    auto rig = std::make_unique<DownloadRig>(root);
    const std::int64_t baseline = ProcStatusBytes("VmRSS");
    bool finished = false;
    int size = 0;
    state.ResumeTiming();
    rig->assets->Get(
        server.Base(), "big.zip", 100,
        [&](const DownloadSuccessedEventArg& e) {
          finished = true;
          size = e.TotalSize;
        },
        [&](const DownloadFailedEventArg&) { finished = true; });
    int stepped = 0;
    std::int64_t peak = baseline;
    while (!finished) {
      rig->engine->Step(1.0 / 60.0);
      ++stepped;
      if (stepped % 8 == 0) peak = std::max(peak, ProcStatusBytes("VmRSS"));
    }
    state.PauseTiming();
    if (size != kZipBytes) state.SkipWithError("the download did not complete");
    peakDelta = std::max(peakDelta, peak - baseline);
    frames = stepped;
    rig.reset();
    fs::remove_all(root);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kZipBytes);
  state.counters["peak_rss_growth_MB"] = static_cast<double>(peakDelta) / 1e6;
  state.counters["frames"] = frames;
}
BENCHMARK(BM_TwoHundredMegabyteZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
