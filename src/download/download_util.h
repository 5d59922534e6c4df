#pragma once

// DownloadUtil: the helpers that the workers, the core and the managers share. Main thread only.
//
// On-disk layout: every engine directory hangs below the download root, the persistent data
// directory joined with "myplugins/tessel/temp/<sub-directory>" (the whole tail lower-cased, the
// prefix kept as it is). A stored file is named by a digest, never by anything a server sends.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "download/download_error_info.h"
#include "download/worker_pause_snap_shot.h"

namespace engine {
class Engine;
}

class DownloadWorker;

class DownloadUtil {
 public:
  DownloadUtil() = delete;

  // urlBase + urlDetail, no separator added.
  static std::string BuildFullUrl(std::string_view urlBase, std::string_view urlDetail);
  // The full path of a sub-directory under the download root. Each call first logs "路径", the
  // persistent data directory and the user's application-data folder.
  static std::string GetDirectoryUnderDownloadDirectory(engine::Engine& engine,
                                                        std::string_view subDirectory);
  // Creates the "Download" sub-directory when it is missing.
  static void CreateTempDownloadDirectory(engine::Engine& engine);
  // The key a URL detail part is stored under: the lower-case MD5 hex of its UTF-8 bytes.
  static std::string MD5FilePath(std::string_view path);
  // Creates the directory that would contain filePath, when missing (throws on failure).
  static void CreateDirectoryIfNotExsit(std::string_view filePath);
  // Sum of the file lengths in dir, with every sub-directory when includeChildren.
  static std::int64_t GetDirectorySize(std::string_view dir, bool includeChildren);
  // Type Other, ErrorMsg msg, HttpStatusCode "".
  static DownloadErrorInfo ExceptionToError(std::string msg);
  static WorkerPauseSnapShot WorkerToSnapShot(const DownloadWorker& worker);
  // A streaming BigFileDownloadWorker when the extension of urlBase + urlDetail, lower-cased, is
  // ".zip"; a TextureDownloadWorker for anything else (no extension included).
  static std::shared_ptr<DownloadWorker> CreateDownloadWorker(engine::Engine& engine,
                                                              std::string urlBase,
                                                              std::string urlDetail,
                                                              std::string localPath);
  // The extension of a path or URL: from the last '.' of its last segment (after '/' or '\'),
  // dot included; "" when there is none.
  static std::string GetExtension(std::string_view path);
  // Writes to the engine log only when DownloadConstants::Debug is set.
  static void Log(engine::Engine& engine, std::string_view message);
  static void Log(engine::Engine& engine, std::string_view message, std::string_view context);

  // Ticks of 100 ns since 0001-01-01 00:00 local time.
  static std::int64_t LocalTicks(std::chrono::system_clock::time_point time);
  // The creation time of a file as LocalTicks (its last change when the file system keeps no
  // birth time); 0 when it cannot be read.
  static std::int64_t FileCreationTicks(const std::string& file);
};
