// The download engine end to end on loopback, with the engine stepping at 60 frames per second
// of wall time where it says so:
//   - 1,000 small queued downloads through AssetsManager.Get: completions per second, frames
//     needed and the per-frame cost of the download core's update; against a loopback server
//     of the bench's own, against the development server and, when it is installed, nginx;
//   - one ".zip" of 50 MB, 200 MB and 1 GB through the download manager next to `curl -o`
//     fetching the same file from the same server into the same folder, in the same run:
//     throughput of both, their ratio, and the memory the download costs. The server is nginx
//     when it is installed (it sends files with sendfile, so the client is what is measured),
//     else the loopback server reading the file piece by piece.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/devserver/config.h"
#include "apps/devserver/server.h"
#include "curl_download.h"
#include "download/assets_manager.h"
#include "download/download_manager.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "support/nginx_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSmallDownloads = 1000;
constexpr std::size_t kSmallBytes = 2048;
constexpr double kFrameSeconds = 1.0 / 60.0;

// Finds the line of /proc/self/status that starts with the key and a colon. std::stoll skips the
// blanks before the number and stops at the unit, and the kernel's kB are 1024 bytes, so "VmRSS:
// 12345 kB" gives 12,641,280. The result is 0 when the file or the key is missing.
std::int64_t ProcStatusBytes(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stoll(line.substr(prefix.size())) * 1024;
  }
  return 0;
}

fs::path FreshDir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The files served: /small/<n>.bin (kSmallBytes each) and /<size>.zip, made on first use.
class ServedFolder {
 public:
  ServedFolder() : root_(FreshDir("pusher-download-bench-served")) {
    const std::string small(kSmallBytes, 's');
    fs::create_directories(root_ / "small");
    for (int i = 0; i < kSmallDownloads; ++i) {
      std::ofstream(root_ / "small" / (std::to_string(i) + ".bin"), std::ios::binary) << small;
    }
  }
  ~ServedFolder() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  static ServedFolder& Get() {
    static ServedFolder instance;
    return instance;
  }
  const fs::path& root() const { return root_; }
  // "<megabytes>.zip", written once.
  std::string Zip(std::int64_t megabytes) {
    const std::string name = std::to_string(megabytes) + ".zip";
    const fs::path path = root_ / name;
    if (!fs::exists(path)) {
      std::ofstream out(path, std::ios::binary);
      std::vector<char> block(1 << 20);
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + 7);
      for (std::int64_t i = 0; i < megabytes; ++i) out.write(block.data(), 1000 * 1000);
    }
    return name;
  }

 private:
  fs::path root_;
};

// The bench's own loopback server over the folder: reads each file piece by piece.
class LoopbackServer {
 public:
  explicit LoopbackServer(fs::path root) : root_(std::move(root)) {
    server_.set_keep_alive_timeout(1);
    // As web servers do for kept-alive connections: no waiting for an acknowledgement before a
    // small body goes out (that wait costs a delayed-ACK period per small file).
    server_.set_tcp_nodelay(true);
    server_.Get(R"(/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      const fs::path file = root_ / std::string(req.matches[1]);
      std::error_code error;
      const auto size = fs::file_size(file, error);
      if (error || req.matches[1].str().find("..") != std::string::npos) {
        res.status = 404;
        return;
      }
      auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
      res.set_content_provider(
          static_cast<std::size_t>(size), "application/octet-stream",
          [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::vector<char> buffer(std::min<std::size_t>(length, 1 << 20));
            in->seekg(static_cast<std::streamoff>(offset));
            in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const auto n = static_cast<std::size_t>(in->gcount());
            return n > 0 && sink.write(buffer.data(), n);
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
  fs::path root_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// One of the servers over the folder: the loopback server, nginx (when it is installed) or the
// development server.
class Server {
 public:
  enum Kind { kLoopback = 0, kNginx = 1, kDevServer = 2 };
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  explicit Server(Kind kind) {
    const fs::path& root = ServedFolder::Get().root();
    if (kind == kNginx && !engine::testing::NginxServer::Binary().empty()) {
      nginx_ = std::make_unique<engine::testing::NginxServer>(
          engine::testing::NginxServer::Options{root, {}});
    } else if (kind == kLoopback) {
      loopback_ = std::make_unique<LoopbackServer>(root);
    } else if (kind == kDevServer) {
      devserver::Config config;
      config.root = root.string();
      dev_ = std::make_unique<devserver::DevServer>(std::move(config), devLog_);
      dev_->Start(0);
    }
  }
  bool ok() const { return nginx_ || loopback_ || dev_; }
  std::string Base() const {
    return nginx_ ? nginx_->BaseUrl() : loopback_ ? loopback_->Base() : dev_->BaseUrl();
  }
  const char* name() const { return nginx_ ? "nginx" : loopback_ ? "loopback" : "devserver"; }

 private:
  std::unique_ptr<engine::testing::NginxServer> nginx_;
  std::unique_ptr<LoopbackServer> loopback_;
  std::ostringstream devLog_;
  std::unique_ptr<devserver::DevServer> dev_;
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
    manager = &host.AddComponent<DownloadManager>();
    assets = &host.AddComponent<AssetsManager>();
    engine->AddHook(engine::FramePhase::Completions, [this] { updateStart = Clock::now(); });
    engine->AddHook(engine::FramePhase::Update, [this] {
      const double us =
          std::chrono::duration<double, std::micro>(Clock::now() - updateStart).count();
      updateMicros.push_back(us);
    });
  }
  std::unique_ptr<engine::Engine> engine;
  DownloadManager* manager = nullptr;
  AssetsManager* assets = nullptr;
  Clock::time_point updateStart;
  std::vector<double> updateMicros;
};

// Arguments: frame pacing (0 steps as fast as the machine allows, 60 waits for each 1/60 s) and
// the server (0 the loopback server, 1 nginx, 2 the development server).
void BM_ThousandQueuedSmallDownloads(benchmark::State& state) {
  const int fps = static_cast<int>(state.range(0));
  Server server(static_cast<Server::Kind>(state.range(1)));
  if (!server.ok()) {
    state.SkipWithError("nginx is not installed");
    return;
  }
  state.SetLabel(server.name());
  double frames = 0;
  double meanUpdate = 0;
  double maxUpdate = 0;
  int failed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path root = FreshDir("pusher-download-bench-small");
    auto rig = std::make_unique<DownloadRig>(root);
    int done = 0;
    state.ResumeTiming();
    for (int i = 0; i < kSmallDownloads; ++i) {
      rig->assets->Get(
          server.Base(), "small/" + std::to_string(i) + ".bin", 100,
          [&done](const DownloadSuccessedEventArg&) { ++done; },
          [&done, &failed](const DownloadFailedEventArg&) {
            ++done;
            ++failed;
          });
    }
    int stepped = 0;
    auto next = Clock::now();
    while (done < kSmallDownloads) {
      rig->engine->Step(kFrameSeconds);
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
  if (failed > 0) state.SkipWithError("downloads failed");
  state.SetItemsProcessed(state.iterations() * kSmallDownloads);
  state.counters["downloads_per_s"] = benchmark::Counter(
      static_cast<double>(kSmallDownloads) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["frames"] = frames;
  state.counters["core_update_mean_us"] = meanUpdate;
  state.counters["core_update_max_us"] = maxUpdate;
}
BENCHMARK(BM_ThousandQueuedSmallDownloads)
    ->Args({0, Server::kLoopback})
    ->Args({60, Server::kLoopback})
    ->Args({60, Server::kNginx})
    ->Args({60, Server::kDevServer})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

struct EngineRun {
  double seconds = -1;             // until the success callback
  double diskSeconds = -1;         // until every byte was in the temporary file
  std::int64_t peakRssGrowth = 0;  // VmRSS sampled every frame, minus VmRSS before the download
  int frames = 0;
};

// One ".zip" through the download manager (the streaming worker) at 60 frames per second.
EngineRun EngineDownload(const std::string& base, const std::string& name, const fs::path& dir,
                         std::int64_t bytes) {
  EngineRun run;
  DownloadRig rig(dir / "data");
  const fs::path target = dir / name;
  bool finished = false;
  bool ok = false;
  Clock::time_point calledBack;
  const std::int64_t rssBefore = ProcStatusBytes("VmRSS");
  const auto started = Clock::now();
  // Watches the file from outside the frame: when its last byte landed, whatever the frame.
  std::atomic<bool> stop{false};
  std::thread watcher([&] {
    const fs::path temp = target.string() + ".temp";
    while (!stop) {
      std::error_code error;
      const auto size = fs::file_size(temp, error);
      if ((!error && static_cast<std::int64_t>(size) == bytes) || fs::exists(target, error)) {
        run.diskSeconds = std::chrono::duration<double>(Clock::now() - started).count();
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  rig.manager->Download(
      base, name, target.string(), 100, nullptr,
      [&](const DownloadSuccessedEventArg& e) {
        calledBack = Clock::now();
        finished = true;
        ok = e.TotalSize == bytes;
      },
      [&](const DownloadFailedEventArg&) { finished = true; });
  auto next = started;
  while (!finished) {
    rig.engine->Step(kFrameSeconds);
    ++run.frames;
    run.peakRssGrowth = std::max(run.peakRssGrowth, ProcStatusBytes("VmRSS") - rssBefore);
    if (finished) break;
    next +=
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameSeconds));
    std::this_thread::sleep_until(next);
  }
  const double seconds = std::chrono::duration<double>(calledBack - started).count();
  stop = true;
  watcher.join();
  std::error_code error;
  if (ok && static_cast<std::int64_t>(fs::file_size(target, error)) == bytes) run.seconds = seconds;
  fs::remove(target, error);
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Argument: the file's size in megabytes. Five rounds of each, in alternating order; the
// medians are compared. The engine's rate is given twice: to the success callback, which comes
// at a frame (up to 1/60 s after the transfer ended), and to the moment its last byte was in the
// file. curl's time includes starting its process, which the engine does not pay; that share is
// given as the median time curl takes for one small file from the same server.
void BM_ZipVsCurl(benchmark::State& state) {
  const std::int64_t megabytes = state.range(0);
  const std::int64_t bytes = megabytes * 1000 * 1000;
  const std::string name = ServedFolder::Get().Zip(megabytes);
  Server server(engine::testing::NginxServer::Binary().empty() ? Server::kLoopback
                                                               : Server::kNginx);
  state.SetLabel(server.name());
  const fs::path dir = FreshDir("pusher-download-bench-zip");
  for (auto _ : state) {
    std::vector<double> ours;
    std::vector<double> oursOnDisk;
    std::vector<double> curls;
    std::int64_t peak = 0;
    double frames = 0;
    for (int round = 0; round < 5; ++round) {
      const bool curlFirst = round % 2 == 1;
      double curl =
          curlFirst ? bench::CurlDownload(server.Base() + name, dir / "curl.zip", bytes) : 0;
      const EngineRun run = EngineDownload(server.Base(), name, dir, bytes);
      if (!curlFirst) curl = bench::CurlDownload(server.Base() + name, dir / "curl.zip", bytes);
      if (run.seconds <= 0 || curl <= 0) {
        state.SkipWithError("a download failed");
        return;
      }
      ours.push_back(bytes / 1e6 / run.seconds);
      oursOnDisk.push_back(bytes / 1e6 / run.diskSeconds);
      curls.push_back(bytes / 1e6 / curl);
      peak = std::max(peak, run.peakRssGrowth);
      frames = run.frames;
    }
    const double engineRate = Median(ours);
    const double curlRate = Median(curls);
    state.counters["engine_MB/s"] = engineRate;
    state.counters["curl_MB/s"] = curlRate;
    state.counters["engine/curl"] = engineRate / curlRate;
    state.counters["engine_on_disk/curl"] = Median(oursOnDisk) / curlRate;
    state.counters["peak_rss_growth_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["frames"] = frames;
    std::vector<double> smallCurls;
    for (int round = 0; round < 5; ++round) {
      const double seconds =
          bench::CurlDownload(server.Base() + "small/0.bin", dir / "curl-small.bin", kSmallBytes);
      if (seconds <= 0) {
        state.SkipWithError("a download failed");
        return;
      }
      smallCurls.push_back(seconds);
    }
    state.counters["curl_small_file_ms"] = Median(smallCurls) * 1e3;
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_ZipVsCurl)
    ->Arg(50)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
