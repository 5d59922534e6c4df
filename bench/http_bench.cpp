// Loopback download speed of the HTTP client with the engine stepping at 60 frames per second,
// next to the curl command line fetching the same file to the same disk, and the memory a long
// streamed download costs.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "curl_download.h"
#include "platform/core/engine.h"
#include "platform/net/http_client.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// kParallel divides kFileBytes without a remainder (200,000,000 / 5 = 40,000,000), so the ranges
// together cover the whole file. With a remainder the tail would go unfetched, and the byte check
// in StreamDownload would still pass.
constexpr std::int64_t kFileBytes = 200ll * 1000 * 1000;
constexpr int kParallel = 5;
constexpr std::int64_t kStreamBytes = kFileBytes / kParallel;  // 40 MB each
constexpr std::size_t kFragmentBytes = 256 * 1024;
constexpr double kFrameSeconds = 1.0 / 60.0;

// "VmRSS" or "VmHWM" of this process in bytes; 0 when /proc is not there.
std::int64_t ProcStatusBytes(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line)) {
    // The colon in the prefix keeps the key from matching a longer name. stoll skips the padding
    // and stops at the unit, and the kernel's figure is in kB: 2048 becomes 2,097,152 bytes.
    if (line.rfind(prefix, 0) == 0) return std::stoll(line.substr(prefix.size())) * 1024;
  }
  return 0;
}

// Resets the peak resident size (VmHWM) to the current one; false where the kernel does not
// allow it.
bool ResetPeakRss() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  // Flushing here makes the kernel's refusal show in the stream state before it is returned.
  return static_cast<bool>(out.flush());
}

// The test file and a loopback server that reads it from disk piece by piece (so the server's
// memory does not hide the client's).
class LoopbackFile {
 public:
  LoopbackFile() {
    dir_ = fs::temp_directory_path() / ("pusher-http-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    file_ = dir_ / "payload.bin";
    {
      // The inner scope closes the stream, so every byte has left its buffer before the file is
      // opened for serving.
      std::ofstream out(file_, std::ios::binary);
      std::vector<char> block(1 << 20);
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + 7);
      // 190 full blocks of 1,048,576 bytes make 199,229,440; the last write is the remaining
      // 770,560.
      for (std::int64_t left = kFileBytes; left > 0;) {
        const auto n = static_cast<std::streamsize>(std::min<std::int64_t>(left, block.size()));
        out.write(block.data(), n);
        left -= n;
      }
    }
    fd_ = ::open(file_.c_str(), O_RDONLY);
    server_.Get("/payload.bin", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(
          static_cast<std::size_t>(kFileBytes), "application/octet-stream",
          [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::vector<char> buffer(std::min<std::size_t>(length, 1 << 20));
            // pread takes its own offset and leaves the descriptor's position alone, so parallel
            // range requests can share fd_. A short read is fine: the server asks again from the
            // next offset.
            const ssize_t n =
                ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
            return n > 0 && sink.write(buffer.data(), static_cast<std::size_t>(n));
          });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The port is bound before the thread starts, so url() is valid as soon as the constructor
    // returns.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Waits about 2 s at the least before giving up, then carries on either way.
    for (int i = 0; i < 2000 && !server_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~LoopbackFile() {
    // stop() lets listen_after_bind return, which the join waits for. The descriptor is closed
    // only after that, because the handlers read from it.
    server_.stop();
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // The file is written on the first call, shared by both benchmarks and removed at process exit.
  static LoopbackFile& Get() {
    static LoopbackFile instance;
    return instance;
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/payload.bin"; }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
  fs::path file_;
  int fd_ = -1;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

struct DownloadResult {
  double seconds = 0;
  std::int64_t bytes = 0;
  std::int64_t peakRssGrowth = 0;  // sampled VmRSS each frame, minus VmRSS at the start
  bool ok = true;
};

// Streams `streams` downloads (each its own byte range) into files while an engine steps at 60
// frames per second of wall time.
DownloadResult StreamDownload(int streams, std::int64_t streamBytes) {
  LoopbackFile& file = LoopbackFile::Get();
  engine::Engine engine;
  engine::HttpClient& client = engine.Service<engine::HttpClient>();
  std::vector<std::unique_ptr<std::FILE, int (*)(std::FILE*)>> outputs;
  DownloadResult result;
  int finished = 0;
  // Taken after the server and the engine exist, so their set-up is not counted as growth. The
  // server's buffers during the transfer are, since it runs in this process.
  const std::int64_t rssBefore = ProcStatusBytes("VmRSS");
  const auto started = Clock::now();
  for (int i = 0; i < streams; ++i) {
    const fs::path target = file.dir() / ("client-" + std::to_string(i) + ".bin");
    outputs.emplace_back(std::fopen(target.c_str(), "wb"), &std::fclose);
    // Captured by value below, because this variable ends with the loop iteration while the
    // callback is still needed.
    std::FILE* out = outputs.back().get();
    auto request = engine::HttpRequest::Make(
        file.url(), engine::HttpMethod::Get,
        [&, out](engine::HttpRequest& r, engine::HttpResponse* response) {
          if (response != nullptr) {
            for (const auto& fragment : response->GetStreamedFragments()) {
              std::fwrite(fragment.data(), 1, fragment.size(), out);
              result.bytes += static_cast<std::int64_t>(fragment.size());
            }
          }
          // Checked outside the response branch, so a request that ends without a response still
          // counts and the frame loop can finish.
          if (engine::IsFinalState(r.State())) {
            ++finished;
            if (r.State() != engine::HttpRequestState::Finished) result.ok = false;
          }
        });
    // Both ends of a range are inclusive, hence the - 1: stream 1 of five asks for bytes
    // 40,000,000 to 79,999,999. A single stream sends no range and gets the whole file.
    if (streams > 1) request->SetRangeHeader(i * streamBytes, (i + 1) * streamBytes - 1);
    request->UseStreaming(kFragmentBytes);
    client.Send(request);
  }
  auto nextFrame = Clock::now();
  while (finished < streams) {
    engine.Step(kFrameSeconds);
    result.peakRssGrowth = std::max(result.peakRssGrowth, ProcStatusBytes("VmRSS") - rssBefore);
    // The deadline advances from the previous one, not from now, so a slow frame is made up by
    // shorter sleeps.
    nextFrame +=
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameSeconds));
    std::this_thread::sleep_until(nextFrame);
    // Ends a stalled run as a failure instead of looping forever.
    if (Clock::now() - started > std::chrono::minutes(2)) {
      result.ok = false;
      break;
    }
  }
  // Hands stdio's buffered bytes to the system before the clock stops. The time also includes the
  // last frame's sleep, so it can exceed the transfer by up to about 1/60 s.
  for (auto& out : outputs) std::fflush(out.get());
  result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  // Closes the files before they are removed.
  outputs.clear();
  for (int i = 0; i < streams; ++i) {
    fs::remove(file.dir() / ("client-" + std::to_string(i) + ".bin"));
  }
  // Also catches ignored ranges: five streams each bringing the whole file would total
  // 1,000,000,000 bytes instead of 200,000,000.
  if (result.bytes != streamBytes * streams) result.ok = false;
  return result;
}

// Runs /usr/bin/curl -o on the same file into the same folder; seconds taken, or -1.
double CurlCommandLine() {
  LoopbackFile& file = LoopbackFile::Get();
  return bench::CurlDownload(file.url(), file.dir() / "curl.bin", kFileBytes);
}

double MegabytesPerSecond(std::int64_t bytes, double seconds) {
  return bytes / 1e6 / seconds;
}

void BM_SingleStreamVsCurl(benchmark::State& state) {
  for (auto _ : state) {
    // If the reset is refused, VmHWM keeps its earlier peak and the growth below shows only what
    // goes beyond it.
    ResetPeakRss();
    const std::int64_t hwmBefore = ProcStatusBytes("VmHWM");
    const DownloadResult client = StreamDownload(1, kFileBytes);
    const std::int64_t hwmAfter = ProcStatusBytes("VmHWM");
    const double curlSeconds = CurlCommandLine();
    if (!client.ok || curlSeconds <= 0) {
      state.SkipWithError("download failed");
      return;
    }
    const double ours = MegabytesPerSecond(client.bytes, client.seconds);
    const double theirs = MegabytesPerSecond(kFileBytes, curlSeconds);
    state.counters["client_MB/s"] = ours;
    state.counters["curl_MB/s"] = theirs;
    state.counters["client/curl"] = ours / theirs;
    state.counters["peak_rss_growth_MB"] = client.peakRssGrowth / 1e6;
    state.counters["hwm_growth_MB"] = (hwmAfter - hwmBefore) / 1e6;
  }
}
// One iteration, because the counters are assigned and a second pass would overwrite them.
BENCHMARK(BM_SingleStreamVsCurl)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FiveParallelStreams(benchmark::State& state) {
  for (auto _ : state) {
    const DownloadResult client = StreamDownload(kParallel, kStreamBytes);
    if (!client.ok) {
      state.SkipWithError("download failed");
      return;
    }
    // The combined rate: bytes of all five streams over the wall time until the last one ended.
    state.counters["client_MB/s"] = MegabytesPerSecond(client.bytes, client.seconds);
    state.counters["peak_rss_growth_MB"] = client.peakRssGrowth / 1e6;
  }
}
BENCHMARK(BM_FiveParallelStreams)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
