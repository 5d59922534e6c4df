#pragma once

#include <string>
#include <utility>

#include "download/download_event_arg.h"

// A finished download: Progress is always 100.
struct DownloadSuccessedEventArg : DownloadEventArg {
  DownloadSuccessedEventArg() : DownloadEventArg(0, {}, {}, 100) {}
  DownloadSuccessedEventArg(int id, std::string url, std::string local, int size)
      : DownloadEventArg(id, std::move(url), std::move(local), 100), TotalSize(size) {}

  // Bytes of the file.
  int TotalSize = 0;
};
