#include "boot/extract_resource.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>
#include <vector>

#include "boot/app_const.h"
#include "boot/entry_path.h"
#include "boot/game_manager.h"
#include "boot/game_startup_workflow.h"
#include "boot/version_reader.h"
#include "download/assets_manager.h"
#include "platform/core/engine.h"
#include "platform/net/web_request.h"
#include "script/util.h"
#include "services/attribution_helper.h"

#define ENGINE_LOG_DOMAIN "boot"

namespace fs = std::filesystem;

namespace {

bool WriteBytes(const std::string& target, const std::vector<std::uint8_t>& bytes,
                std::string& error) {
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    error = "cannot write " + target;
    return false;
  }
  return true;
}

// The manifest's lines without a trailing "\r"; blank lines are left out.
bool ReadManifest(const std::string& file, std::vector<std::string>& lines) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return !in.bad();
}

}  // namespace

ExtractResource::ExtractResource(GameStartupWorkflow& workflow)
    : StartupTask(workflow, "母包解压", 12), self_(std::make_shared<ExtractResource*>(this)) {}

ExtractResource::~ExtractResource() = default;

engine::Engine& ExtractResource::engine() const {
  return workflow.gm.engine();
}

void ExtractResource::Start() {
  engine::Engine& e = engine();
  const int local = VersionReader::Version(e);
  const int packaged = VersionReader::PackVersion(e);
  ENGINE_LOG_INFO(e.log(), "虚拟目录资源版本号：{} 包内资源版本号：{}", local, packaged);
  if (!AppConst::DebugMode(engine()) && workflow.gm.StartFromLoadingScene) {
    AttributionHelper::TrackEvent_open();
    if (CheckIfMainVersionChanged(e) || local < packaged) {
      AttributionHelper::TrackEvent_firstopen();
      workflow.SetDecompressTip();
      workflow.StartWithRoutine(Extract());
      return;
    }
  }
  workflow.ReadTipsTxt();
  TaskSkip();
}

void ExtractResource::Tick() {}

std::string ExtractResource::GetVersionFilePath(engine::Engine& engine) {
  return Util::DataPath(engine) + VersionReader::kGameVersionFile;
}

bool ExtractResource::SaveCurrentApplicationVersion(engine::Engine& engine) {
  const fs::path file = GetVersionFilePath(engine);
  const std::string& version = engine.application().version();
  std::error_code error;
  fs::remove(file, error);
  ENGINE_LOG_INFO(engine.log(), "保存当前版本信息：{}", version);
  fs::create_directories(file.parent_path(), error);
  const fs::path temp = file.string() + ".temp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << version;
    out.close();
    if (!out) {
      ENGINE_LOG_ERROR(engine.log(), "cannot write {}", temp.string());
      fs::remove(temp, error);
      return false;
    }
  }
  fs::rename(temp, file, error);
  if (error) {
    ENGINE_LOG_ERROR(engine.log(), "cannot rename {} to {}: {}", temp.string(), file.string(),
                     error.message());
    fs::remove(temp, error);
    return false;
  }
  return true;
}

bool ExtractResource::CheckIfMainVersionChanged(engine::Engine& engine) {
  const std::string& current = engine.application().version();
  ENGINE_LOG_INFO(engine.log(), "当前apk大版本: {}", current);
  const fs::path file = GetVersionFilePath(engine);
  std::error_code error;
  std::string stored;
  if (fs::exists(file, error)) {
    std::ifstream in;
    if (fs::is_regular_file(file, error)) in.open(file, std::ios::binary);
    const bool opened = in.is_open();
    std::string text;
    if (opened) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (opened && !in.bad()) {
      stored = std::move(text);
      ENGINE_LOG_INFO(engine.log(), "被覆盖apk大版本: {}", stored);
    } else {
      ENGINE_LOG_ERROR(engine.log(), "读取被覆盖apk大版本文件出错");
    }
  } else {
    ENGINE_LOG_INFO(engine.log(), "本地没有版本信息文件，为首次安装");
    stored = current;
  }
  return stored != current;
}

engine::Routine ExtractResource::Fetch(std::string source, std::string target, std::string& error) {
  engine::Engine& e = engine();
  const engine::Platform platform = e.application().platform();
  if (platform == engine::Platform::Android || platform == engine::Platform::IPhone) {
    const std::string url = platform == engine::Platform::IPhone ? "file://" + source : source;
    std::shared_ptr<engine::WebRequest> request = engine::WebRequest::Get(e, url);
    while (!request->isDone()) co_await engine::NextFrame{};
    if (!request->error().empty()) {
      error = "cannot read " + url + ": " + request->error();
      co_return;
    }
    if (!WriteBytes(target, request->bytes(), error)) co_return;
    co_await engine::NextFrame{};
  } else {
    std::error_code failure;
    fs::remove(target, failure);
    if (!failure) fs::copy_file(source, target, fs::copy_options::overwrite_existing, failure);
    if (failure) error = "cannot copy " + source + " to " + target + ": " + failure.message();
  }
}

engine::Routine ExtractResource::Extract() {
  engine::Engine& e = engine();
  ENGINE_LOG_INFO(e.log(), "从母包体中释放脚本资源");
  const std::string dataPath = Util::DataPath(e);
  const std::string contentPath = Util::AppContentPathURL(e);
  std::error_code failure;
  fs::remove_all(dataPath, failure);
  if (!failure) fs::create_directories(dataPath, failure);
  if (failure) {
    Fail("cannot renew " + dataPath + ": " + failure.message());
    co_return;
  }

  const std::string manifest = dataPath + "files.txt";
  std::string error;
  co_await Fetch(contentPath + "files.txt", manifest, error);
  if (!error.empty()) {
    Fail(error);
    co_return;
  }
  co_await engine::EndOfFrame{};

  std::vector<std::string> lines;
  if (!ReadManifest(manifest, lines)) {
    Fail("cannot read " + manifest);
    co_return;
  }
  const int count = static_cast<int>(lines.size());
  for (int index = 0; index < count; ++index) {
    const std::string relative = lines[static_cast<std::size_t>(index)].substr(
        0, lines[static_cast<std::size_t>(index)].find('|'));
    const std::optional<std::string> safe = EntryPath::Normalise(relative);
    if (!safe || safe->empty() || safe->back() == '/') {
      Fail("files.txt names '" + relative + "', which is not a file below the data directory");
      co_return;
    }
    workflow.OnProgress(*this, index * 100 / count);
    const std::string target = dataPath + *safe;
    fs::create_directories(fs::path(target).parent_path(), failure);
    if (failure) {
      Fail("cannot create the folder of " + target + ": " + failure.message());
      co_return;
    }
    co_await Fetch(contentPath + *safe, target, error);
    if (!error.empty()) {
      Fail(error);
      co_return;
    }
    co_await engine::EndOfFrame{};
  }

  ENGINE_LOG_INFO(e.log(), "解压完成");
  if (!SaveCurrentApplicationVersion(e)) {
    Fail("cannot write " + GetVersionFilePath(e));
    co_return;
  }
  ENGINE_LOG_INFO(e.log(), "版本文件置位完成");
  workflow.OnProgress(*this, 100);
  co_await engine::WaitForSeconds{0.1};
  workflow.ReadTipsTxt();
  // The extraction may have replaced stored files: the assets storage reads its folder again.
  if (AssetsManager* assets = AssetsManager::Instance(engine()); assets && assets->assetsStorage) {
    assets->assetsStorage->InitFileInfo();
  }
  workflow.OnTaskFinish(*this, false);
}

void ExtractResource::Fail(const std::string& why) {
  ENGINE_LOG_ERROR(engine().log(), "extracting the packaged resources failed: {}", why);
  std::weak_ptr<ExtractResource*> weak = self_;
  workflow.OnTaskError(*this, kExtractError, [weak] {
    if (std::shared_ptr<ExtractResource*> task = weak.lock()) {
      (*task)->workflow.StartWithRoutine((*task)->Extract());
    }
  });
}
