#pragma once

#include <string>

#include "download/worker_state.h"

// The answer of a state query (DownloadCore::QueryDownloadState).
struct DownloadQueryResult {
  std::string Url;
  std::string LocalPath;
  int WorkID = 0;
  // Percent.
  int Progress = 0;
  int Priority = 0;
  WorkerState State = WorkerState::Waiting;
  // Never filled by the engine.
  std::string Error;
};
