// Unpacking a resource package of about 100 MB and 2,000 mixed files (compressible scripts and
// data, incompressible bundles): the UnzipManager as the startup drives it (frames stepped
// while its worker runs), the Unzipper alone, and beside them Info-ZIP's `unzip -o -q` and
// Python's zipfile on the same file in the same run. BM_Compare puts all four in one iteration
// and reports each program's time divided by the UnzipManager's ("x_slower" above 1 means the
// UnzipManager is faster). The unpacking includes its staging and journaled commit.
//
// Needs the `unzip` program and python3 on the PATH (`apt-get install unzip python3`); they are
// only used here, not by the build or the tests.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "boot/unzip_manager.h"
#include "boot/unzipper.h"
#include "platform/core/engine.h"

namespace {

namespace fs = std::filesystem;

// Also fixes the folder spread in Build: 20 module folders of 100 indices and 10 bundle groups of
// 200.
constexpr int kFiles = 2000;

// The package, built once per run in a temporary folder that is removed at exit.
class Package {
 public:
  // The process id in the folder name keeps two runs at the same time apart; a folder left under
  // the same id is cleared before building.
  Package()
      : root_(fs::temp_directory_path() / ("pusher-unzip-bench-" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_);
    zip_ = root_ / "res.zip";
    Build();
  }
  ~Package() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  const fs::path& zip() const { return zip_; }
  const fs::path& root() const { return root_; }
  std::uintmax_t unpackedBytes() const { return unpacked_; }

  // A fresh, empty destination.
  fs::path Destination(const std::string& name) const {
    // The folder is removed but not created, so each extractor has to make it itself and never
    // meets files from the previous iteration.
    const fs::path dst = root_ / name;
    fs::remove_all(dst);
    return dst;
  }

 private:
  void Build() {
    // A fixed seed, with plain remainders instead of library distributions, gives the same names,
    // sizes and bytes on every run, so results can be compared between runs.
    std::mt19937 random(20240501);
    std::vector<std::string> contents;
    contents.reserve(kFiles);
    std::vector<std::string> names;
    const std::string words[] = {"local ", "function ", "return ", "coin",
                                 "pusher", " = ",       "end\n",   "table.insert(",
                                 "self.",  "if ",       " then\n", "{ x = 1, y = 2 }"};
    for (int i = 0; i < kFiles; ++i) {
      std::string data;
      std::string name;
      // Of every five files three are text and two are bundles, so 1,200 and 800 in all. For
      // example 250 % 5 is 0, giving lua/module2/file250.lua, while 1234 % 5 is 4, giving
      // bundles/group6/bundle1234.ab.
      if (i % 5 < 3) {  // scripts and data: text, compressible
        // Picks 2,000 to 39,999 bytes; whole words are appended until that is reached, so the text
        // can end a few bytes longer.
        const std::size_t size = 2'000 + random() % 38'000;
        while (data.size() < size) data += words[random() % std::size(words)];
        name = "lua/module" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".lua";
      } else {  // bundles: incompressible
        const std::size_t size = 20'000 + random() % 200'000;
        data.resize(size);
        for (char& c : data) c = static_cast<char>(random());
        name = "bundles/group" + std::to_string(i / 200) + "/bundle" + std::to_string(i) + ".ab";
      }
      // Counts the real size after filling, since text can overshoot its target; SetSizes bases
      // the throughput on this sum.
      unpacked_ += data.size();
      contents.push_back(std::move(data));
      names.push_back(std::move(name));
    }
    int error = 0;
    zip_t* archive = zip_open(zip_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("cannot create the package");
    for (int i = 0; i < kFiles; ++i) {
      // The final 0 leaves the buffer owned by the caller, and libzip reads it only in zip_close.
      // The contents vector must therefore stay alive and unchanged until then.
      zip_source_t* source = zip_source_buffer(archive, contents[i].data(), contents[i].size(), 0);
      if (source == nullptr || zip_file_add(archive, names[i].c_str(), source, 0) < 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot add to the package");
      }
    }
    // Compression and writing happen here, so a full disk, for instance, shows up at this call and
    // not while adding.
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write the package");
  }

  fs::path root_;
  fs::path zip_;
  std::uintmax_t unpacked_ = 0;
};

// Built at the first call and destroyed at normal exit. The benchmarks make that first call before
// their loop or while timing is paused, so building is never measured.
const Package& ThePackage() {
  static const Package package;
  return package;
}

// An engine with an UnzipManager, stepped the way the shell's frame loop does.
class ManagerRun {
 public:
  // The engine's data folders lie under the package's root and vanish with it. Asking for that
  // root also forces the package to be built before the caller's timed loop starts.
  ManagerRun() {
    engine::EngineConfig config;
    config.application.dataRoot = ThePackage().root() / "engine-data";
    config.application.contentDir = ThePackage().root() / "engine-content";
    engine_ = std::make_unique<engine::Engine>(std::move(config));
    manager_ = &engine_->CreateObject("UnzipManager").AddComponent<UnzipManager>();
  }
  // Unpacks and returns false on failure.
  bool Unpack(const fs::path& dst) {
    bool done = false;
    bool ok = false;
    // Success sets both flags and failure only done, so ok stays false. The callbacks hold
    // references to these locals, which is why the function may not return before one of them has
    // run.
    manager_->Unzip(
        ThePackage().zip().string(), dst.string(), [&](const std::string&) { done = ok = true; },
        [&](const std::string&) { done = true; }, {});
    // Completion is noticed only between steps, so the measured time includes the stepping and up
    // to about one sleep of delay.
    while (!done) {
      engine_->Step(1.0 / 60);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return ok;
  }

 private:
  std::unique_ptr<engine::Engine> engine_;
  UnzipManager* manager_ = nullptr;
};

// Waits for the command to end; the time to start the shell and the program is part of what is
// measured. Any nonzero exit status counts as failure.
bool RunCommand(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// Wall-clock time, which also covers work done on other threads or in child processes.
// SkipWithError does not return from here, so a failed run still yields its elapsed time.
double Seconds(const std::function<bool()>& work, benchmark::State& state) {
  const auto start = std::chrono::steady_clock::now();
  if (!work()) state.SkipWithError("the extraction failed");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string InfoZip(const fs::path& dst) {
  return "unzip -o -q '" + ThePackage().zip().string() + "' -d '" + dst.string() + "'";
}

std::string Python(const fs::path& dst) {
  return "/usr/bin/python3 -c 'import zipfile,sys; "
         "zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' '" +
         ThePackage().zip().string() + "' '" + dst.string() + "'";
}

void SetSizes(benchmark::State& state) {
  // Throughput counts unpacked bytes, not archive bytes: three iterations over 120 MB of content
  // report 360 MB. package_MB is the size of the compressed file.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(ThePackage().unpackedBytes()));
  state.counters["package_MB"] = static_cast<double>(fs::file_size(ThePackage().zip())) / 1e6;
}

void BM_UnzipManager(benchmark::State& state) {
  // One engine and manager serve all iterations, so their creation stays outside the timing.
  ManagerRun run;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dst = ThePackage().Destination("manager");
    state.ResumeTiming();
    if (!run.Unpack(dst)) state.SkipWithError("the extraction failed");
  }
  SetSizes(state);
}

void BM_Unzipper(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dst = ThePackage().Destination("unzipper");
    state.ResumeTiming();
    Unzipper job(ThePackage().zip().string(), dst.string());
    job.Run();
    // The job reports failure through its Error text; empty means success.
    if (!job.Error.empty()) state.SkipWithError(job.Error.c_str());
  }
  SetSizes(state);
}

void BM_InfoZip(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dst = ThePackage().Destination("infozip");
    state.ResumeTiming();
    if (!RunCommand(InfoZip(dst))) state.SkipWithError("unzip failed");
  }
  SetSizes(state);
}

void BM_PythonZipfile(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dst = ThePackage().Destination("python");
    state.ResumeTiming();
    if (!RunCommand(Python(dst))) state.SkipWithError("python failed");
  }
  SetSizes(state);
}

// All four on the same file in each iteration, in turn; the counters are the time ratios
// against the UnzipManager over all iterations.
void BM_Compare(benchmark::State& state) {
  ManagerRun run;
  double manager = 0, unzipper = 0, infozip = 0, python = 0;
  for (auto _ : state) {
    // Destination is called inside the timed work here, unlike in the single benchmarks, so
    // clearing the previous output is charged to all four alike.
    manager += Seconds([&] { return run.Unpack(ThePackage().Destination("c-manager")); }, state);
    unzipper += Seconds(
        [&] {
          Unzipper job(ThePackage().zip().string(),
                       ThePackage().Destination("c-unzipper").string());
          job.Run();
          return job.Error.empty();
        },
        state);
    infozip +=
        Seconds([&] { return RunCommand(InfoZip(ThePackage().Destination("c-infozip"))); }, state);
    python +=
        Seconds([&] { return RunCommand(Python(ThePackage().Destination("c-python"))); }, state);
  }
  state.counters["manager_s"] = manager / static_cast<double>(state.iterations());
  // Ratios of summed times: 3.0 s for a program against 1.5 s for the manager gives 2.0. Below 1
  // means the manager took longer.
  state.counters["unzipper_x"] = unzipper / manager;
  state.counters["infozip_x_slower"] = infozip / manager;
  state.counters["python_x_slower"] = python / manager;
}

}  // namespace

// Real time is needed because CPU time of the benchmark thread would miss worker threads and child
// processes.
BENCHMARK(BM_UnzipManager)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Unzipper)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_InfoZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PythonZipfile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Compare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
