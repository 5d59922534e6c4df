#pragma once

#include <cstdint>

// Process-wide values of the download engine, fixed at build time.
struct DownloadConstants {
  // Stored files are named by the MD5 of their URL detail part.
  static constexpr bool ReplaceFileNameWithMD5 = true;
  // Switches the engine's own verbose lines (DownloadUtil::Log) on.
  static constexpr bool Debug = false;
  // Minimum step, in percent points, between two progress events of one download.
  static constexpr int DownloadUpdateHandlerInvokeInterval = 1;
  // Retries granted to a new download: four attempts in all.
  static constexpr int DefaultMaxRetryCnt = 3;
  // Capacity recorded in the assets file storage (1 GiB); recorded, never enforced.
  static constexpr std::int64_t DownloadFileStorageMaxSpace = 1073741824;
  // The size a worker reports until it learns the real one (the largest int).
  static constexpr int UnknownSize = 2147483647;
};
