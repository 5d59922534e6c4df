#pragma once

// The user data root a run works in, made ready at start and held for the life of the process.
//
// OpenDataRoot creates the folder when needed and checks that files can be made in it; then it
// takes an exclusive lock on "<data root>/pusher-shell.lock" (flock), so that a second shell on
// the same data root cannot interleave its update with this one's. The lock file holds the
// process id of the holder. The lock goes with the DataRootLock (or with the process): a shell
// that crashed leaves no stale lock behind, only the file.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace shell {

// Thrown when the data root cannot be used: the message names the folder and the cause.
class DataRootError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DataRootLock {
 public:
  static constexpr const char* kLockFile = "pusher-shell.lock";

  // Makes the data root ready and locks it. Throws DataRootError:
  //   "<root>: cannot create the data root: <file> is a file, not a folder"
  //   "<root>: cannot create the data root: <reason>" (e.g. a read-only disk)
  //   "<root>: the data root is not a folder"
  //   "<root>: cannot write in the data root: <reason>"
  //   "<root>: the data root is in use by another pusher-shell (process <pid>)"
  explicit DataRootLock(const std::filesystem::path& root);
  ~DataRootLock();
  DataRootLock(const DataRootLock&) = delete;
  DataRootLock& operator=(const DataRootLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace shell
