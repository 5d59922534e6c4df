#pragma once

#include <string>
#include <utility>

// The base of the records handed to a download's callbacks.
struct DownloadEventArg {
  DownloadEventArg() = default;
  DownloadEventArg(int id, std::string url, std::string local, int progress)
      : Url(std::move(url)), LocalPath(std::move(local)), Progress(progress), WorkerID(id) {}

  // The full URL (base part followed by detail part).
  std::string Url;
  // Where the file is or will be stored.
  std::string LocalPath;
  // Percent, 0 to 100.
  int Progress = 0;
  // The engine's identifier of the download; -1 when no download was needed.
  int WorkerID = 0;
  // Carried for scripts, which may read and write it; the engine never reads or sets it.
  bool CanCrossScenes = false;
};
