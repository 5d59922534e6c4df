#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine {

// Watches directory trees for files written or moved in (Linux inotify), without blocking:
// TakeChanged reads what the kernel queued since the last call. A file written by an editor
// (in place, or saved to a temporary name and renamed over) shows once per call. Folders made
// later inside a watched tree are watched too. Closes its descriptor when it goes.
class FileWatcher {
 public:
  // Throws std::system_error when inotify cannot be had.
  FileWatcher();
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Watches `dir` and every folder under it; false (with `problem` set) when it cannot.
  bool Watch(const std::filesystem::path& dir, std::string* problem = nullptr);
  // The files changed since the last call, each once, sorted.
  std::vector<std::filesystem::path> TakeChanged();
  bool watching() const { return !dirs_.empty(); }

 private:
  bool WatchOne(const std::filesystem::path& dir, std::string* problem);

  int fd_ = -1;
  std::map<int, std::filesystem::path> dirs_;  // watch descriptor -> folder
};

}  // namespace engine
