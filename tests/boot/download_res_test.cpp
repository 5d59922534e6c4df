// The resource download task against a package server in memory, with the real assets and
// download managers and the UnzipManager, on the virtual clock: when it is skipped, the
// download, MD5 check, unpacking over the data directory and "game.version", a package already
// stored, the progress through the task's share, and the error dialog with its retries (a failed
// download, an MD5 mismatch that downloads the package again, a failed unpack that unpacks again).

#include "boot/download_res.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "boot/game_manager.h"
#include "boot/game_startup_workflow.h"
#include "boot/startup_task.h"
#include "boot/unzip_manager.h"
#include "download/assets_manager.h"
#include "download/download_manager.h"
#include "download/download_util.h"
#include "loading_widgets.h"
#include "platform/core/engine.h"
#include "platform/net/http_client.h"
#include "platform/net/memory_http_transport.h"
#include "platform/ui/button.h"
#include "script/util.h"
#include "support/case_names.h"
#include "support/step_until.h"
#include "support/test_engine.h"

namespace {

namespace fs = std::filesystem;
using engine::testing::TempDir;
using engine::testing::TestEngine;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kAppVersion = "1.0.0";

// A package server answering from memory: GET <base><path> answers the body set with Serve
// (200, the whole body, whatever Range is asked), or 404. A body can be held at an offset until
// Release. Answers reach the game on the frame after the request, whatever the machine's speed.
class PackageServer {
 public:
  PackageServer() {
    transport_->SetHandler([this](const engine::HttpJob& job) { return Answer(job); });
  }
  PackageServer(const PackageServer&) = delete;
  PackageServer& operator=(const PackageServer&) = delete;

  // What an HttpClient sends its requests through to reach this server.
  const std::shared_ptr<engine::MemoryHttpTransport>& transport() const { return transport_; }
  std::string Url(const std::string& path) const { return kBase + path; }
  // With `holdAt`, sending stops at that body offset until Release(path).
  void Serve(const std::string& path, std::string body,
             std::optional<std::size_t> holdAt = std::nullopt) {
    bodies_[path] = {std::move(body), holdAt};
  }
  void Release(const std::string& path) {
    released_.insert(path);
    for (const std::uint64_t id : requests_[path]) transport_->Release(id);
  }
  int Hits(const std::string& path) const {
    auto it = requests_.find(path);
    return it == requests_.end() ? 0 : static_cast<int>(it->second.size());
  }

 private:
  static constexpr const char* kBase = "http://packages.test/";
  struct Body {
    std::string bytes;
    std::optional<std::size_t> holdAt;
  };

  std::optional<engine::MemoryHttpAnswer> Answer(const engine::HttpJob& job) {
    if (!job.url.starts_with(kBase)) return engine::MemoryHttpAnswer::Status(404, "not here");
    const std::string path = job.url.substr(std::string(kBase).size());
    requests_[path].push_back(job.id);
    auto it = bodies_.find(path);
    if (it == bodies_.end()) return engine::MemoryHttpAnswer::Status(404, "not here");
    engine::MemoryHttpAnswer answer = engine::MemoryHttpAnswer::Ok(it->second.bytes);
    answer.headers = {{"Content-Length", std::to_string(it->second.bytes.size())}};
    if (it->second.holdAt && released_.count(path) == 0) answer.holdAt = *it->second.holdAt;
    return answer;
  }

  std::shared_ptr<engine::MemoryHttpTransport> transport_ =
      std::make_shared<engine::MemoryHttpTransport>();
  std::map<std::string, Body> bodies_;
  std::set<std::string> released_;
  std::map<std::string, std::vector<std::uint64_t>> requests_;
};

// The bytes of a ZIP archive holding `entries` (name -> content).
std::string Zip(const std::map<std::string, std::string>& entries) {
  TempDir dir;
  const fs::path file = dir.path() / "package.zip";
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr) << "zip_open failed: " << error;
  if (archive == nullptr) return {};
  for (const auto& [name, content] : entries) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    EXPECT_NE(source, nullptr);
    EXPECT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
  }
  EXPECT_EQ(zip_close(archive), 0);
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// `size` bytes that do not compress, so that the package is several transfer fragments long.
std::string Noise(std::size_t size) {
  std::string out(size, '\0');
  std::uint32_t state = 12345;
  for (char& c : out) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return out;
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// A task of weight 12 that finishes as soon as it starts, or records that it started.
class MarkerTask : public StartupTask {
 public:
  MarkerTask(GameStartupWorkflow& w, const char* name, bool finishAtOnce, bool& started)
      : StartupTask(w, name, 12), finishAtOnce_(finishAtOnce), started_(started) {}
  void Start() override {
    started_ = true;
    if (finishAtOnce_) workflow.OnTaskFinish(*this, false);
  }
  void Tick() override {}

 private:
  bool finishAtOnce_;
  bool& started_;
};

// A phone, where the data directory (and the assets storage below it) is in the persistent data
// path whatever the debug setting of a desktop.
engine::EngineConfig Config() {
  engine::EngineConfig config;
  config.application.platform = engine::Platform::Android;
  config.application.version = kAppVersion;
  return config;
}

// An engine with the loading scene, the error dialog, a GameManager (its own flow dropped), the
// download and assets managers, the UnzipManager, and a flow of three tasks of weight 12:
// "before" (finished at once), DownloadRes and "after". So the download's share of the bar runs
// from 1/3 to 2/3.
class DownloadResTest : public ::testing::Test {
 protected:
  static constexpr const char* kPackagePath = "res/res_3.zip";

  void SetUp() override {
    engine->SetService(std::make_shared<engine::HttpClient>(*engine, server.transport()));
    ctrl = &boot_testing::MakeLoadingScene(*engine);
    tip = &boot_testing::MakeTipWindow(*engine);
    gm = &engine->CreateObject("GameManager").AddComponent<GameManager>();
    gm->workflow.reset();
    gm->StartFromLoadingScene = true;
    engine::SceneObject& host = engine->CreateObject("DownloadHost");
    downloads = &host.AddComponent<DownloadManager>();
    assets = &host.AddComponent<AssetsManager>();
    unzip = &engine->CreateObject("UnzipManager").AddComponent<UnzipManager>();
    ASSERT_EQ(AssetsManager::Instance(*engine), assets);
    ASSERT_NE(assets->assetsStorage, nullptr);
    ASSERT_EQ(UnzipManager::Instance(*engine), unzip);
    engine->log().SetEnabled(true);
    engine->log().AddReceiver([this](const std::string& message, const std::string&,
                                     engine::LogLevel) { lines.push_back(message); });

    dataPath = Util::DataPath(*engine);
    // The assets storage lies below the data directory: a package entry can land in it.
    const fs::path storage = fs::relative(assets->assetsStorage->Directory(), dataPath);
    ASSERT_FALSE(storage.empty());
    ASSERT_NE(*storage.begin(), "..") << assets->assetsStorage->Directory() << " " << dataPath;
    storageEntry = (storage / "probe.bin").generic_string();
    package = Zip({{"lua/Main.lua", "print('new')"},
                   {"lua/data/tips.txt", "tips"},
                   {"lua/data/noise.bytes", Noise(20000)},
                   {storageEntry, "probe"}});
    ASSERT_FALSE(package.empty());
    WriteText(fs::path(dataPath) / "game.version", "0.9.0");

    url = server.Url(kPackagePath);
    flow = std::make_unique<GameStartupWorkflow>(*gm);
    flow->AddTask(std::make_unique<MarkerTask>(*flow, "before", true, beforeStarted));
    flow->AddTask(std::make_unique<DownloadRes>(*flow));
    flow->AddTask(std::make_unique<MarkerTask>(*flow, "after", false, afterStarted));
    flow->need_update_res = true;
    flow->update_res_url = url;
    flow->md5 = Util::md5(package);
  }
  void TearDown() override { flow.reset(); }

  // One frame of 20 ms.
  void Step() {
    engine->Step(0.02);
    flow->Tick();
  }
  // Steps until `done` holds, in real time while the unpack is in flight (the package server
  // answers on the next frame).
  bool StepUntil(const std::function<bool()>& done) {
    return engine::testing::StepUntil(*engine, 0.02, done, [this] { Step(); }) >= 0;
  }
  bool DialogShown() const { return tip->sceneObject().activeSelf(); }
  bool Unpacking() const { return unzip->currentZipper() != nullptr || !unzip->zippers().empty(); }
  // The download task while it is current.
  DownloadRes* Task() const {
    return flow->tasks.empty() ? nullptr : dynamic_cast<DownloadRes*>(flow->tasks.front().get());
  }
  // Where the assets manager keeps the package.
  std::string StoredPackage() const { return assets->LocalFileFor(url); }
  // Puts `bytes` into the assets storage as the package, as an earlier run would have left it.
  void StorePackage(const std::string& bytes) {
    WriteText(StoredPackage(), bytes);
    assets->assetsStorage->Add(DownloadUtil::MD5FilePath(url), StoredPackage());
    ASSERT_TRUE(assets->Exist("", url));
  }
  // What a finished update leaves behind.
  void ExpectInstalled() {
    EXPECT_EQ(ReadText(fs::path(dataPath) / "lua/Main.lua"), "print('new')");
    EXPECT_EQ(ReadText(fs::path(dataPath) / "lua/data/tips.txt"), "tips");
    EXPECT_EQ(ReadText(fs::path(dataPath) / "game.version"), kAppVersion);
    EXPECT_FALSE(fs::exists(fs::path(dataPath) / "game.version.temp"));
    EXPECT_FALSE(fs::exists(StoredPackage()));
    // The storage re-read its directory: the file the package put there is indexed.
    EXPECT_TRUE(assets->assetsStorage->Contains("probe"));
    EXPECT_THAT(lines, Contains("解压完成"));
    EXPECT_THAT(lines, Contains(std::string("保存当前版本信息：") + kAppVersion));
    EXPECT_THAT(lines, Contains(">>>完成:更新下载"));
    EXPECT_TRUE(afterStarted);
    EXPECT_NEAR(ctrl->m_Percentage, 2.0f / 3.0f, 1e-4);
  }
  void ExpectNotInstalled() {
    EXPECT_FALSE(fs::exists(fs::path(dataPath) / "lua/Main.lua"));
    EXPECT_EQ(ReadText(fs::path(dataPath) / "game.version"), "0.9.0");
    EXPECT_FALSE(afterStarted);
    // The download task stays current.
    ASSERT_EQ(flow->tasks.size(), 2u);
    EXPECT_NE(Task(), nullptr);
  }
  void ExpectRetryDialog(int showCount) {
    ASSERT_TRUE(DialogShown());
    EXPECT_EQ(tip->showCount(), showCount);
    EXPECT_EQ(tip->windowText()->text, DownloadRes::kDownloadError);
    EXPECT_EQ(tip->buttonLabel()->text, "OK");
    EXPECT_THAT(lines, Contains(std::string(">>>出错:更新下载 ") + DownloadRes::kDownloadError));
  }

  // Declared before the engine: the log receiver writes here until the engine is gone.
  std::vector<std::string> lines;
  PackageServer server;
  TestEngine engine{Config()};
  LoadingSceneCtrl* ctrl = nullptr;
  TipWindow* tip = nullptr;
  GameManager* gm = nullptr;
  DownloadManager* downloads = nullptr;
  AssetsManager* assets = nullptr;
  UnzipManager* unzip = nullptr;
  std::unique_ptr<GameStartupWorkflow> flow;
  std::string dataPath;
  std::string storageEntry;
  std::string package;
  std::string url;
  bool beforeStarted = false;
  bool afterStarted = false;
};

struct SkipCase {
  const char* name;
  bool fromLoadingScene;
  bool needUpdate;
  bool withUrl;
};

void PrintTo(const SkipCase& c, std::ostream* os) {
  *os << c.name;
}

const SkipCase kSkipCases[] = {
    {"not started from the loading scene", false, true, true},
    {"no package scheduled", true, false, true},
    {"a package scheduled without a URL", true, true, false},
};

class DownloadResSkip : public DownloadResTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(DownloadResSkip, TheTaskIsSkippedWithoutTouchingTheNetwork) {
  const SkipCase& c = GetParam();
  server.Serve(kPackagePath, package);
  gm->StartFromLoadingScene = c.fromLoadingScene;
  flow->need_update_res = c.needUpdate;
  if (!c.withUrl) flow->update_res_url.clear();
  flow->StartFlow();
  EXPECT_TRUE(afterStarted);
  EXPECT_THAT(lines, Contains(">>>跳过:更新下载"));
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_EQ(server.Hits(kPackagePath), 0);
  EXPECT_FALSE(Unpacking());
  EXPECT_FALSE(DialogShown());
  EXPECT_FALSE(fs::exists(fs::path(dataPath) / "lua/Main.lua"));
  EXPECT_EQ(ReadText(fs::path(dataPath) / "game.version"), "0.9.0");
}

INSTANTIATE_TEST_SUITE_P(Inputs, DownloadResSkip, ::testing::ValuesIn(kSkipCases),
                         engine::testing::PrintedCaseName());

struct InstallCase {
  const char* name;
  bool withMd5;
};

void PrintTo(const InstallCase& c, std::ostream* os) {
  *os << c.name;
}

class DownloadResInstall : public DownloadResTest,
                           public ::testing::WithParamInterface<InstallCase> {};

TEST_P(DownloadResInstall, DownloadsChecksUnpacksAndRecordsTheApplicationVersion) {
  server.Serve(kPackagePath, package);
  if (!GetParam().withMd5) flow->md5.clear();
  flow->StartFlow();
  ASSERT_TRUE(StepUntil([&] { return afterStarted || DialogShown(); }));
  EXPECT_FALSE(DialogShown());
  ExpectInstalled();
  EXPECT_EQ(server.Hits(kPackagePath), 1);
  EXPECT_THAT(lines, Contains("下载成功，路径：" + StoredPackage()));
  EXPECT_THAT(lines, Contains("开始解压：" + dataPath));
  EXPECT_THAT(lines, Not(Contains("大厅包MD5校验失败！")));
}

INSTANTIATE_TEST_SUITE_P(Md5, DownloadResInstall,
                         ::testing::Values(InstallCase{"the server's MD5", true},
                                           InstallCase{"no MD5 to check", false}),
                         engine::testing::PrintedCaseName());

TEST_F(DownloadResTest, AnUpperCaseMd5NeverMatchesAndEachRetryShowsTheDialogAgain) {
  server.Serve(kPackagePath, package);
  flow->md5 = Upper(Util::md5(package));
  ASSERT_NE(flow->md5, Util::md5(package));
  flow->StartFlow();
  ASSERT_TRUE(StepUntil([&] { return afterStarted || DialogShown(); }));
  ExpectRetryDialog(1);
  EXPECT_THAT(lines, Contains("大厅包MD5校验失败！"));
  ExpectNotInstalled();

  ASSERT_TRUE(tip->okButton()->Click());
  EXPECT_FALSE(engine->application().quitRequested());
  ASSERT_TRUE(StepUntil([&] { return tip->showCount() == 2; }));
  ExpectRetryDialog(2);
  EXPECT_EQ(server.Hits(kPackagePath), 2);
  ExpectNotInstalled();
}

TEST_F(DownloadResTest, AfterAnMd5MismatchTheRetryDropsTheStoredPackageAndDownloadsItAgain) {
  // A damaged copy left in the storage by an earlier run: without dropping it, every retry
  // would be answered with the same file and fail the same way.
  server.Serve(kPackagePath, package);
  StorePackage("damaged");
  flow->StartFlow();
  ExpectRetryDialog(1);  // answered from the storage, inside Start
  EXPECT_THAT(lines, Contains("大厅包MD5校验失败！"));
  EXPECT_EQ(server.Hits(kPackagePath), 0);
  ExpectNotInstalled();

  ASSERT_TRUE(tip->okButton()->Click());
  EXPECT_FALSE(assets->Exist("", url));
  ASSERT_TRUE(StepUntil([&] { return afterStarted || tip->showCount() == 2; }));
  EXPECT_EQ(tip->showCount(), 1);
  EXPECT_EQ(server.Hits(kPackagePath), 1);
  ExpectInstalled();
}

TEST_F(DownloadResTest, AFailedDownloadShowsTheDialogAndItsRetryDownloadsAgain) {
  // Nothing served yet: 404 on every attempt of the download engine.
  flow->StartFlow();
  ASSERT_TRUE(StepUntil([&] { return afterStarted || DialogShown(); }));
  ExpectRetryDialog(1);
  EXPECT_THAT(lines, Contains(HasSubstr("下载出错，信息：")));
  const int hits = server.Hits(kPackagePath);
  EXPECT_GE(hits, 1);
  ExpectNotInstalled();

  server.Serve(kPackagePath, package);
  ASSERT_TRUE(tip->okButton()->Click());
  EXPECT_FALSE(engine->application().quitRequested());
  ASSERT_TRUE(StepUntil([&] { return afterStarted || tip->showCount() == 2; }));
  EXPECT_EQ(tip->showCount(), 1);
  EXPECT_EQ(server.Hits(kPackagePath), hits + 1);
  ExpectInstalled();
}

TEST_F(DownloadResTest, AStoredPackageIsUnpackedWithoutTheNetworkFromWithinStart) {
  StorePackage(package);
  flow->StartFlow();
  // Checked and queued inside Start: the success came before Get returned.
  ASSERT_EQ(unzip->zippers().size(), 1u);
  EXPECT_EQ(unzip->zippers().front()->Src, StoredPackage());
  EXPECT_EQ(unzip->zippers().front()->Dst, dataPath);
  EXPECT_THAT(lines, Contains("下载成功，路径：" + StoredPackage()));
  EXPECT_FALSE(downloads->core()->NeedUpdate());
  ASSERT_TRUE(StepUntil([&] { return afterStarted || DialogShown(); }));
  EXPECT_FALSE(DialogShown());
  ExpectInstalled();
  EXPECT_EQ(server.Hits(kPackagePath), 0);
}

TEST_F(DownloadResTest, AFailedUnpackShowsTheDialogAndItsRetryUnpacksAgain) {
  // Not an archive, and no MD5 to catch it before unpacking.
  server.Serve(kPackagePath, "this is not a zip file");
  flow->md5.clear();
  flow->StartFlow();
  ASSERT_TRUE(StepUntil([&] { return afterStarted || DialogShown(); }));
  ExpectRetryDialog(1);
  EXPECT_THAT(lines, Contains(HasSubstr("解压失败：")));
  ExpectNotInstalled();
  ASSERT_TRUE(fs::exists(StoredPackage()));  // kept for the retry

  // What a retry can mend: the package in place is now whole (say, space was freed meanwhile).
  WriteText(StoredPackage(), package);
  ASSERT_TRUE(tip->okButton()->Click());
  EXPECT_TRUE(Unpacking());
  ASSERT_TRUE(StepUntil([&] { return afterStarted || tip->showCount() == 2; }));
  EXPECT_EQ(tip->showCount(), 1);
  EXPECT_EQ(server.Hits(kPackagePath), 1);  // unpacked again, not downloaded again
  ExpectInstalled();
}

TEST_F(DownloadResTest, AnUnpackingShortOfSpaceSaysSo) {
  // Held before the first byte: nothing else reaches the task meanwhile.
  server.Serve(kPackagePath, package, 0);
  flow->StartFlow();
  DownloadRes* task = Task();
  ASSERT_NE(task, nullptr);
  // What the unpacking reports when the free-space check or a write finds too little room.
  task->OnUnzipFail(std::string(Unzipper::kNoSpace) + " to unpack the package: it needs 9 MB");
  ASSERT_TRUE(DialogShown());
  EXPECT_EQ(tip->windowText()->text, DownloadRes::kNoSpaceError);
  // Any other failure keeps the general text.
  ASSERT_TRUE(tip->okButton()->Click());
  ASSERT_FALSE(DialogShown());
  task = Task();
  ASSERT_NE(task, nullptr);
  task->OnUnzipFail("cannot read entry 'a.lua': CRC error");
  ASSERT_TRUE(DialogShown());
  EXPECT_EQ(tip->windowText()->text, DownloadRes::kDownloadError);
  server.Release(kPackagePath);
}

struct ProgressCase {
  int progress;
  float bar;
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
  *os << c.progress << "%";
}

class DownloadResProgress : public DownloadResTest,
                            public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(DownloadResProgress, AProgressEventPlacesTheBarInsideTheTasksShare) {
  // Held before the first byte, so the engine's own events stay at 0.
  server.Serve(kPackagePath, package, 0);
  flow->StartFlow();
  DownloadRes* task = Task();
  ASSERT_NE(task, nullptr);
  EXPECT_NEAR(ctrl->m_Percentage, 1.0f / 3.0f, 1e-4);
  task->OnDownloadProgress(
      DownloadProgressChangedEventArg(1, url, StoredPackage(), GetParam().progress, 0, 0));
  EXPECT_NEAR(ctrl->m_Percentage, GetParam().bar, 1e-4);
  EXPECT_FALSE(afterStarted);
  server.Release(kPackagePath);
}

INSTANTIATE_TEST_SUITE_P(Events, DownloadResProgress,
                         ::testing::Values(ProgressCase{0, 1.0f / 3.0f}, ProgressCase{50, 0.5f},
                                           ProgressCase{100, 2.0f / 3.0f}),
                         engine::testing::PrintedCaseName());

TEST_F(DownloadResTest, TheBarFollowsTheDownloadAndStaysWhileUnpacking) {
  // Held after whole transfer fragments (4096 bytes each), near the middle of the package.
  const std::size_t held = package.size() / 2 / 4096 * 4096;
  ASSERT_GT(held, 0u);
  server.Serve(kPackagePath, package, held);
  const int percent = static_cast<int>(held * 100 / package.size());
  const float middle =
      (100.0f / 3.0f + static_cast<float>(percent) / 100.0f * (100.0f / 3.0f)) / 100.0f;
  flow->StartFlow();
  EXPECT_NEAR(ctrl->m_Percentage, 1.0f / 3.0f, 1e-4);  // progress 0: the start of the share
  ASSERT_TRUE(StepUntil([&] { return ctrl->m_Percentage >= middle - 1e-4f; }));
  EXPECT_NEAR(ctrl->m_Percentage, middle, 1e-4);
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_NEAR(ctrl->m_Percentage, middle, 1e-4);
  EXPECT_FALSE(Unpacking());
  EXPECT_FALSE(afterStarted);

  server.Release(kPackagePath);
  ASSERT_TRUE(StepUntil([&] { return Unpacking() || afterStarted || DialogShown(); }));
  ASSERT_TRUE(Unpacking());
  const float atUnpack = ctrl->m_Percentage;
  EXPECT_GT(atUnpack, middle);
  EXPECT_LE(atUnpack, 2.0f / 3.0f + 1e-4f);
  // The unpacking's own progress does not move the bar.
  ASSERT_TRUE(StepUntil([&] {
    EXPECT_EQ(ctrl->m_Percentage, atUnpack);
    return !Unpacking();
  }));
  ASSERT_TRUE(StepUntil([&] { return afterStarted || DialogShown(); }));
  ExpectInstalled();
}

}  // namespace
