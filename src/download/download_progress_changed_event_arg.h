#pragma once

#include <string>
#include <utility>

#include "download/download_event_arg.h"

// A progress step of a running download.
struct DownloadProgressChangedEventArg : DownloadEventArg {
  DownloadProgressChangedEventArg() = default;
  DownloadProgressChangedEventArg(int id, std::string url, std::string local, int progress,
                                  int readSize, int totalSize)
      : DownloadEventArg(id, std::move(url), std::move(local), progress),
        TotalSize(totalSize),
        DownloadSize(readSize) {}

  int TotalSize = 0;
  // Bytes received so far.
  int DownloadSize = 0;
};
