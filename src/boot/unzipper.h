#pragma once

// One unpacking job of the UnzipManager: a ZIP file (Src) unpacked below a folder (Dst) on a
// worker thread of its own, which spreads the entries over a few more.
//
// The workers write UnzipSize, TotalZipSize, Error, OutOfSpace and Complete of their
// own job and nothing else;
// Complete is stored last (release), so once the main thread sees it true (acquire) it may read
// Error. Progress read before that may be slightly stale. The callbacks are never called here:
// the UnzipManager calls them on the main thread.
//
// The work, in order: the archive is opened (entry names taken as UTF-8, their bytes as stored);
// every entry name is checked, and a name that is absolute, has a drive prefix or a ".."
// segment fails the whole job before anything is written ("\" becomes "/"; of two entries with
// the same path the later one counts). An interrupted earlier commit into Dst is finished or
// rolled back (see StagedUpdate). A file entry where Dst holds a folder, and a folder needed
// where Dst holds a file, fail the job. The free space is checked against the entries' total
// unpacked size with a margin (kSpaceMargin); when it is short the job fails at once with
// OutOfSpace set, before anything is written.
//
// Then the entries are unpacked into the staging folder "Dst.staging" by 2 to 4 worker threads
// (largest entries first), each through a temporary name, copied in blocks of 2048 bytes; the
// `Records` files are staged too. Only when every entry is staged are they committed into Dst
// with a journal, in archive order, the `Records` entries and files last; a name ending in "/"
// only creates that folder. The first problem stops the job and becomes Error; before the
// commit the staging folder is removed and Dst is untouched, during the commit the commit is
// rolled back. Either way Dst is left as it was.

#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "boot/staged_update.h"

class Unzipper {
 public:
  using SuccessCallback = std::function<void(const std::string& src)>;
  using FailCallback = std::function<void(const std::string& error)>;
  using UpdateCallback = std::function<void(float progress)>;

  // The size of one copy step.
  static constexpr std::size_t kBlockSize = 2048;
  // The most worker threads one job unpacks with (at least 2, fewer for fewer files).
  static constexpr unsigned kMaxWorkers = 4;
  // Free space wanted beyond the entries' sizes rounded up to 4 KiB blocks: 1/16 of that
  // total, plus this.
  static constexpr std::uintmax_t kSpaceMargin = StagedUpdate::kSpaceMargin;

  // The beginning of every Error of a job that lacked space on the device.
  static constexpr const char* kNoSpace = "not enough free space";

  // The version records of an update: committed after everything else, so that until the
  // last moment they describe the files that were there before.
  struct Records {
    // Archive entries (paths below Dst) moved in last, in this order.
    std::vector<std::string> entries;
    // Files (path below Dst, content) written after them, in this order.
    std::vector<std::pair<std::string, std::string>> files;
  };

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
  // Set with Error when the device lacks the space: the free-space check failed or a write
  // found the disk full. Error then begins with kNoSpace.
  bool OutOfSpace = false;

  // Set before Start: what is committed last.
  Records LastRecords;
  // Test seams, set before Start: the fault hook of the staging and commit steps (see
  // StagedUpdate; it is called from the worker threads too), and a replacement for the
  // free-space query.
  StagedUpdate::Fault Fault;
  std::function<std::uintmax_t()> FreeSpaceProbe;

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
