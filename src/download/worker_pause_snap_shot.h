#pragma once

#include <string>

#include "download/download_handlers.h"

// What a paused download leaves behind; a resume builds a new worker from it. A snapshot whose
// Url is empty counts as no snapshot (a failed search yields such a record).
struct WorkerPauseSnapShot {
  std::string UrlBase;
  std::string UrlDetail;
  // The worker's total size and the bytes it had received.
  int Size = 0;
  int DownloadSize = 0;
  // Percent at the moment of the snapshot.
  int Progress = 0;
  // The download's identifier, kept across pause and resume.
  int ID = 0;
  std::string Url;
  std::string LocalPath;
  int Priority = 0;
  int RetryCnt = 0;
  DownloadSuccessHandler SuccessHanlder;
  DownloadFailHandler FailHandler;
  DownloadUpdateHandler UpdateHandler;

  bool empty() const { return Url.empty(); }
};
