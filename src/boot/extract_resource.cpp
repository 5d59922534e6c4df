#include "boot/extract_resource.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>
#include <vector>

#include "boot/entry_path.h"
#include "boot/game_manager.h"
#include "boot/game_startup_workflow.h"
#include "boot/staged_update.h"
#include "boot/version_reader.h"
#include "common/app_const.h"
#include "download/assets_manager.h"
#include "platform/core/engine.h"
#include "platform/net/web_request.h"
#include "script/util.h"
#include "services/attribution_helper.h"

#define ENGINE_LOG_DOMAIN "boot"

namespace fs = std::filesystem;

namespace {

// The space the copies need: the packaged files' sizes rounded up to 4 KiB blocks, 1/16 more and
// a fixed margin; 0 where the packaged files cannot be measured (inside the Android package).
std::uintmax_t SpaceNeeded(const std::string& contentPath, const std::vector<std::string>& files) {
  std::uintmax_t blocks = 0;
  for (const std::string& file : files) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(contentPath + file, error);
    if (error) return 0;
    blocks += StagedUpdate::Blocks(size);
  }
  return StagedUpdate::SpaceNeeded(blocks);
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
  // Reaching the end of the file sets the eof and fail bits, which is normal here; only the bad
  // bit means a read error.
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

// The parts are concatenated with no separator, so DataPath has to end with one; Extract relies on
// the same for its targets.
std::string ExtractResource::GetVersionFilePath(engine::Engine& engine) {
  return Util::DataPath(engine) + VersionReader::kGameVersionFile;
}

bool ExtractResource::SaveCurrentApplicationVersion(engine::Engine& engine) {
  const fs::path file = GetVersionFilePath(engine);
  const std::string& version = engine.application().version();
  std::error_code error;
  // No deletion first: the rename replaces the old file, so that it is never missing.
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
  std::string stored;
  if (GameVersionFile file = VersionReader::ReadGameVersionFile(engine); file.exists) {
    if (file.text) {
      stored = std::move(*file.text);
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

engine::Routine ExtractResource::Fetch(std::string source, const StagedUpdate& update,
                                       std::string relative, std::string& error, int& code) {
  engine::Engine& e = engine();
  const engine::Platform platform = e.application().platform();
  try {
    if (platform == engine::Platform::Android || platform == engine::Platform::IPhone) {
      const std::string url = platform == engine::Platform::IPhone ? "file://" + source : source;
      std::shared_ptr<engine::WebRequest> request = engine::WebRequest::Get(e, url);
      while (!request->isDone()) co_await engine::NextFrame{};
      if (!request->error().empty()) {
        error = "cannot read " + url + ": " + request->error();
        co_return;
      }
      const std::vector<std::uint8_t>& bytes = request->bytes();
      update.StageText(relative,
                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      co_await engine::NextFrame{};
    } else {
      const fs::path part = update.parts() / "copy";
      update.Step("write", "cannot copy " + source);
      std::error_code failure;
      fs::remove(part, failure);
      fs::copy_file(source, part, fs::copy_options::overwrite_existing, failure);
      if (failure) {
        error = "cannot copy " + source + " to " + part.string() + ": " + failure.message();
        code = failure.value();
        co_return;
      }
      update.StagePart(part, relative);
    }
  } catch (const StagingError& failure) {
    error = failure.what();
    code = failure.code;
  }
}

engine::Routine ExtractResource::Extract() {
  engine::Engine& e = engine();
  ENGINE_LOG_INFO(e.log(), "从母包体中释放脚本资源");
  const std::string dataPath = Util::DataPath(e);
  const std::string contentPath = Util::AppContentPathURL(e);
  // Everything is copied into a staging folder next to the data directory, which replaces the
  // data directory only once it is whole (stored downloads and earlier files go with the old
  // one). Until then the data directory is not touched.
  StagedUpdate update(dataPath, Fault);
  try {
    update.Begin();
  } catch (const StagingError& failure) {
    Fail(failure.what(), failure.outOfSpace());
    co_return;
  }

  std::string error;
  int code = 0;
  co_await Fetch(contentPath + "files.txt", update, "files.txt", error, code);
  if (!error.empty()) {
    update.Discard();
    Fail(error, StagingError::OutOfSpace(code));
    co_return;
  }
  co_await engine::EndOfFrame{};

  const std::string manifest = (update.newTree() / "files.txt").string();
  std::vector<std::string> lines;
  if (!ReadManifest(manifest, lines)) {
    update.Discard();
    Fail("cannot read " + manifest);
    co_return;
  }
  std::vector<std::string> files;
  for (const std::string& line : lines) {
    const std::string relative = line.substr(0, line.find('|'));
    const std::optional<std::string> safe = EntryPath::Normalise(relative);
    if (!safe || safe->empty() || safe->back() == '/') {
      update.Discard();
      Fail("files.txt names '" + relative + "', which is not a file below the data directory");
      co_return;
    }
    files.push_back(*safe);
  }
  // Before any of the files is copied: not enough space is told at once.
  const std::uintmax_t needed = SpaceNeeded(contentPath, files);
  const std::uintmax_t free = update.FreeSpace();
  if (needed > free) {
    update.Discard();
    Fail("not enough free space: the game files need " + std::to_string(needed >> 20) +
             " MB next to " + dataPath + ", " + std::to_string(free >> 20) + " MB are free",
         true);
    co_return;
  }

  const int count = static_cast<int>(files.size());
  for (int index = 0; index < count; ++index) {
    workflow.OnProgress(*this, index * 100 / count);
    co_await Fetch(contentPath + files[static_cast<std::size_t>(index)], update,
                   files[static_cast<std::size_t>(index)], error, code);
    if (!error.empty()) {
      update.Discard();
      Fail(error, StagingError::OutOfSpace(code));
      co_return;
    }
    co_await engine::EndOfFrame{};
  }

  ENGINE_LOG_INFO(e.log(), "解压完成");
  const std::string& version = e.application().version();
  ENGINE_LOG_INFO(e.log(), "保存当前版本信息：{}", version);
  try {
    update.StageText(VersionReader::kGameVersionFile, version);
    update.CommitReplace();
  } catch (const StagingError& failure) {
    update.Discard();
    Fail(failure.what(), failure.outOfSpace());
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

void ExtractResource::Fail(const std::string& why, bool outOfSpace) {
  ENGINE_LOG_ERROR(engine().log(), "extracting the packaged resources failed: {}", why);
  std::weak_ptr<ExtractResource*> weak = self_;
  workflow.OnTaskError(*this, outOfSpace ? kNoSpaceError : kExtractError, [weak] {
    if (std::shared_ptr<ExtractResource*> task = weak.lock()) {
      (*task)->workflow.StartWithRoutine((*task)->Extract());
    }
  });
}
