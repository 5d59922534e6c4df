#include "apps/shell/data_root.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

namespace shell {
namespace {

namespace fs = std::filesystem;

// The holder's process id as written in the lock file; empty when it cannot be read.
std::string ReadHolder(int fd) {
  char buffer[32] = {};
  const ssize_t got = ::pread(fd, buffer, sizeof(buffer) - 1, 0);
  if (got <= 0) return "";
  std::string_view text(buffer, static_cast<std::size_t>(got));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  for (const char c : text) {
    if (c < '0' || c > '9') return "";
  }
  return std::string(text);
}

// The nearest folder above `path` that exists but is not a folder; empty when there is none.
fs::path FileOnTheWay(const fs::path& path) {
  std::error_code error;
  for (fs::path up = path.parent_path(); !up.empty() && up != up.parent_path();
       up = up.parent_path()) {
    const fs::file_status status = fs::status(up, error);
    if (!fs::exists(status)) continue;
    return fs::is_directory(status) ? fs::path() : up;
  }
  return {};
}

}  // namespace

DataRootLock::DataRootLock(const fs::path& root) {
  const std::string shown = root.string();
  std::error_code error;
  const fs::file_status status = fs::status(root, error);
  if (fs::exists(status) && !fs::is_directory(status)) {
    throw DataRootError(fmt::format("{}: the data root is not a folder", shown));
  }
  fs::create_directories(root, error);
  if (error) {
    // A file on the way is named: the system's reason alone does not say which one it is.
    if (const fs::path file = FileOnTheWay(root); !file.empty()) {
      throw DataRootError(fmt::format("{}: cannot create the data root: {} is a file, not a folder",
                                      shown, file.string()));
    }
    throw DataRootError(fmt::format("{}: cannot create the data root: {}", shown, error.message()));
  }
  const std::string file = (root / kLockFile).string();
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    throw DataRootError(
        fmt::format("{}: cannot write in the data root: {}", shown, std::strerror(errno)));
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int cause = errno;
    const std::string holder = ReadHolder(fd_);
    ::close(fd_);
    fd_ = -1;
    if (cause == EWOULDBLOCK) {
      throw DataRootError(fmt::format(
          "{}: the data root is in use by another pusher-shell ({}); wait for it to end or use "
          "another --data-root",
          shown, holder.empty() ? std::string("process unknown") : "process " + holder));
    }
    throw DataRootError(
        fmt::format("{}: cannot lock the data root: {}", shown, std::strerror(cause)));
  }
  // The file is opened read-write, so the creation proves nothing when it already existed:
  // writing the holder's id is the real test that the folder takes writes.
  const std::string pid = fmt::format("{}\n", ::getpid());
  if (::ftruncate(fd_, 0) != 0 ||
      ::pwrite(fd_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    const int cause = errno;
    ::close(fd_);
    fd_ = -1;
    throw DataRootError(
        fmt::format("{}: cannot write in the data root: {}", shown, std::strerror(cause)));
  }
}

DataRootLock::~DataRootLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace shell
