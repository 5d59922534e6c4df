/*
 * Turns URLs into stored names, paths and worker objects, and reads sizes and times of files,
 * keeping no state between calls. CreateDownloadWorker runs BuildFullUrl and GetExtension to
 * choose the worker class, and FileCreationTicks passes the stamp it reads to LocalTicks.
 * Directory creation throws on failure, whereas the size and time queries swallow errors and
 * return a partial sum or 0.
 */
#include "download/download_util.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "download/big_file_download_worker.h"
#include "download/download_constants.h"
#include "download/texture_download_worker.h"
#include "platform/core/ascii.h"
#include "platform/core/engine.h"
#include "platform/digest/md5.h"
#include "script/util.h"

#define ENGINE_LOG_DOMAIN "download"

namespace fs = std::filesystem;

std::string DownloadUtil::BuildFullUrl(std::string_view urlBase, std::string_view urlDetail) {
  std::string url(urlBase);
  url += urlDetail;
  return url;
}

std::string DownloadUtil::GetDirectoryUnderDownloadDirectory(engine::Engine& engine,
                                                             std::string_view subDirectory) {
  const engine::Application& app = engine.application();
  ENGINE_LOG_INFO(engine.log(), "路径");
  ENGINE_LOG_INFO(engine.log(), "{}", app.persistentDataPath());
  ENGINE_LOG_INFO(engine.log(), "{}", app.userDataRoot());
  std::string tail = "MyPlugins/Tessel/Temp/";
  tail += subDirectory;
  // Lower-case the tail before joining: on a case-sensitive file system, changing the prefix too
  // would name another directory. The tail must stay relative, because joining an absolute path
  // drops the prefix.
  tail = engine::AsciiLower(tail);
  return (fs::path(app.persistentDataPath()) / tail).generic_string();
}

void DownloadUtil::CreateTempDownloadDirectory(engine::Engine& engine) {
  fs::create_directories(GetDirectoryUnderDownloadDirectory(engine, "Download"));
}

std::string DownloadUtil::MD5FilePath(std::string_view path) {
  if constexpr (DownloadConstants::ReplaceFileNameWithMD5) {
    return engine::Md5Hex(path);
  } else {
    // With MD5 naming off, a name without an extension is still hashed, while "a/b.png" is stored
    // as "b".
    if (GetExtension(path).empty()) return engine::Md5Hex(path);
    return fs::path(std::string(path)).stem().string();
  }
}

void DownloadUtil::CreateDirectoryIfNotExsit(std::string_view filePath) {
  const fs::path parent = fs::path(std::string(filePath)).parent_path();
  // A bare file name such as "a.zip" has an empty parent, so there is nothing to create.
  if (!parent.empty()) fs::create_directories(parent);
}

std::int64_t DownloadUtil::GetDirectorySize(std::string_view dir, bool includeChildren) {
  std::int64_t total = 0;
  std::error_code error;
  // The error-code overloads keep this from throwing on a directory it cannot open: a missing one
  // gives 0, and a failure midway keeps the sum so far.
  for (fs::directory_iterator it(std::string(dir), error), end; !error && it != end;
       it.increment(error)) {
    // Kept apart from the loop's error, so that one unreadable entry is skipped without ending the
    // scan.
    std::error_code entryError;
    if (it->is_regular_file(entryError)) {
      const auto size = it->file_size(entryError);
      if (!entryError) total += static_cast<std::int64_t>(size);
    } else if (includeChildren && it->is_directory(entryError)) {
      total += GetDirectorySize(it->path().string(), true);
    }
  }
  return total;
}

DownloadErrorInfo DownloadUtil::ExceptionToError(std::string msg) {
  return DownloadErrorInfo(DownloadErrorType::Other, std::move(msg), "");
}

WorkerPauseSnapShot DownloadUtil::WorkerToSnapShot(const DownloadWorker& worker) {
  WorkerPauseSnapShot snap;
  snap.UrlBase = worker.UrlBase;
  snap.UrlDetail = worker.UrlDetail;
  snap.Size = worker.Size();
  snap.DownloadSize = worker.DownloadedSize;
  snap.Progress = worker.Progress();
  // The ID and, below, the remaining retries and handlers go along so that a resumed download can
  // keep its identity and still report to its caller.
  snap.ID = worker.ID;
  snap.Url = worker.Url;
  snap.LocalPath = worker.LocalPath;
  snap.Priority = worker.Priority;
  snap.RetryCnt = worker.RetryCnt;
  snap.SuccessHanlder = worker.SuccessHanlder;
  snap.FailHandler = worker.FailHandler;
  snap.UpdateHandler = worker.UpdateHandler;
  return snap;
}

std::shared_ptr<DownloadWorker> DownloadUtil::CreateDownloadWorker(engine::Engine& engine,
                                                                   std::string urlBase,
                                                                   std::string urlDetail,
                                                                   std::string localPath) {
  // Judged on the joined URL, as the file name may be split over both parts. The strings are only
  // read here, which leaves them intact for the moves below.
  std::string extension = GetExtension(BuildFullUrl(urlBase, urlDetail));
  extension = engine::AsciiLower(extension);
  if (extension == ".zip") {
    return std::make_shared<BigFileDownloadWorker>(engine, std::move(urlBase), std::move(urlDetail),
                                                   std::move(localPath));
  }
  return std::make_shared<TextureDownloadWorker>(engine, std::move(urlBase), std::move(urlDetail),
                                                 std::move(localPath));
}

std::string DownloadUtil::GetExtension(std::string_view path) {
  // Cutting at the last separator first keeps dots in a host or folder out: "a.b/c" has no
  // extension.
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A trailing dot counts as none, so "file." gives "", while "a.tar.gz" gives ".gz".
  if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
  return std::string(name.substr(dot));
}

void DownloadUtil::Log(engine::Engine& engine, std::string_view message) {
  // Decided at compile time; the casts in the other branch only silence unused-parameter warnings.
  if constexpr (DownloadConstants::Debug) {
    ENGINE_LOG_INFO(engine.log(), "{}", message);
  } else {
    (void)engine;
    (void)message;
  }
}

void DownloadUtil::Log(engine::Engine& engine, std::string_view message, std::string_view context) {
  if constexpr (DownloadConstants::Debug) {
    ENGINE_LOG_INFO(engine.log(), "{} {}", message, context);
  } else {
    (void)engine;
    (void)message;
    (void)context;
  }
}

std::int64_t DownloadUtil::LocalTicks(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  // Needed only for tm_gmtoff, the UTC offset in force at that moment, daylight saving included.
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto sinceEpoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  // One second after the 1970 epoch at UTC+1 adds 1,000,000,000 / 100 = 10,000,000 ticks plus 3600
  // * 10,000,000 for the offset.
  return Util::from_ticks + sinceEpoch / 100 +
         static_cast<std::int64_t>(local.tm_gmtoff) * 10'000'000;
}

std::int64_t DownloadUtil::FileCreationTicks(const std::string& file) {
  struct statx info {};
  if (statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return 0;
  // Asking for the birth time does not guarantee it; the returned mask tells whether the file
  // system supplied it.
  const statx_timestamp stamp =
      (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_mtime;
  const auto time = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
  return LocalTicks(time);
}
