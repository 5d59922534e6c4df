#pragma once

// One unpacking job of the UnzipManager: a ZIP file (Src) unpacked below a folder (Dst) on a
// worker thread of its own.
//
// The worker writes UnzipSize, TotalZipSize, Error and Complete of its own job and nothing else;
// Complete is stored last (release), so once the main thread sees it true (acquire) it may read
// Error. Progress read before that may be slightly stale. The callbacks are never called here:
// the UnzipManager calls them on the main thread.
//
// The work, in order: the archive is opened (entry names taken as UTF-8, their bytes as stored);
// every entry name is checked, and a name that is absolute, has a drive prefix or a ".."
// segment fails the whole job before anything is written; then Dst is created and each entry
// is written in archive order: "\" becomes "/", a name ending in "/" only creates that folder,
// any other entry replaces the file at its path, copied in blocks of 2048 bytes (the output
// file is buffered). The first problem stops the job and becomes Error; what was written so far
// stays.

#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

class Unzipper {
 public:
  using SuccessCallback = std::function<void(const std::string& src)>;
  using FailCallback = std::function<void(const std::string& error)>;
  using UpdateCallback = std::function<void(float progress)>;

  // The size of one copy step.
  static constexpr std::size_t kBlockSize = 2048;

  Unzipper(std::string src, std::string dst, SuccessCallback onSuccess = {},
           FailCallback onFail = {}, UpdateCallback onUpdate = {});
  // Asks a running worker to stop (between blocks) and waits for it.
  ~Unzipper();
  Unzipper(const Unzipper&) = delete;
  Unzipper& operator=(const Unzipper&) = delete;

  const std::string Src;
  const std::string Dst;
  SuccessCallback OnSuccess;
  FailCallback OnFail;
  UpdateCallback OnUpdate;

  // The estimated unpacked size: floor(length of Src x 1.5); 0 until the archive is open.
  std::atomic<std::int64_t> TotalZipSize{0};
  // Bytes written so far.
  std::atomic<std::int64_t> UnzipSize{0};
  // True once the work has ended, with or without success.
  std::atomic<bool> Complete{false};
  // Why the work failed, else empty. Read it only once Complete is true.
  std::string Error;

  // Starts the work on the job's own worker thread. Once per job; later calls do nothing.
  void Start();
  // True between Start and the end of the worker thread.
  bool started() const { return worker_.joinable(); }
  // Runs the work on the calling thread (Start runs this on the worker). A stop request ends it
  // with the error "unpacking was cancelled".
  void Run(std::stop_token stop = {});
  // Waits for the worker thread, if any.
  void Join();

 private:
  void Extract(const std::stop_token& stop);

  std::jthread worker_;
};
