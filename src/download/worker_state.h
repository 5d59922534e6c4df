#pragma once

// The state of one download, with the values scripts see.
enum class WorkerState {
  Waiting = 0,      // created, queued, or running a request that has not reported yet
  Paused = 1,       // only reported for a saved snapshot
  Abort = 2,        // stopped by the engine or a caller
  Downloading = 3,  // streaming body data
  Complete = 4,     // the file is in place at its local path
  Failed = 5,       // the attempt failed; the error text is in the worker
};
