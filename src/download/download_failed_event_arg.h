#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "download/download_error_info.h"
#include "download/download_event_arg.h"

// A download that failed after its retries. Progress is readSize * 100 / totalSize, truncated,
// with a 64-bit intermediate; 0 when totalSize is 0.
struct DownloadFailedEventArg : DownloadEventArg {
  DownloadFailedEventArg() = default;
  DownloadFailedEventArg(int id, std::string url, std::string local, int readSize, int totalSize,
                         DownloadErrorInfo error)
      : DownloadEventArg(id, std::move(url), std::move(local), PercentOf(readSize, totalSize)),
        TotalSize(totalSize),
        DownloadSize(readSize),
        Error(std::move(error)) {}

  static int PercentOf(int readSize, int totalSize) {
    if (totalSize == 0) return 0;
    return static_cast<int>(static_cast<std::int64_t>(readSize) * 100 / totalSize);
  }

  int TotalSize = 0;
  int DownloadSize = 0;
  DownloadErrorInfo Error;
};
