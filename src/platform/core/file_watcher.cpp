/*
 * Turns the kernel's inotify queue into a sorted list of changed files. An inotify watch covers
 * one folder and not those below it, so Watch adds one per folder of the tree, and dirs_ maps each
 * descriptor back to its path. TakeChanged needs that map to build full paths from the bare names
 * in events, and extends it through Watch when folders appear.
 */
#include "platform/core/file_watcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace engine {

namespace {
// IN_CREATE matters for folders only; a new file is reported once its writer closes it.
constexpr std::uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE;
}  // namespace

FileWatcher::FileWatcher() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "inotify");
}

FileWatcher::~FileWatcher() {
  if (fd_ >= 0) close(fd_);
}

bool FileWatcher::WatchOne(const std::filesystem::path& dir, std::string* problem) {
  const int wd = inotify_add_watch(fd_, dir.c_str(), kMask | IN_ONLYDIR);
  if (wd < 0) {
    if (problem) *problem = dir.string() + ": " + std::strerror(errno);
    return false;
  }
  dirs_[wd] = dir;
  return true;
}

bool FileWatcher::Watch(const std::filesystem::path& dir, std::string* problem) {
  if (!WatchOne(dir, problem)) return false;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    // A subfolder that cannot be watched is skipped, and the call still succeeds.
    if (it->is_directory(ec)) WatchOne(it->path(), nullptr);
  }
  return true;
}

std::vector<std::filesystem::path> FileWatcher::TakeChanged() {
  std::set<std::filesystem::path> changed;
  alignas(inotify_event) std::array<char, 16 * 1024> buffer;
  while (true) {
    const ssize_t n = read(fd_, buffer.data(), buffer.size());
    if (n <= 0) break;  // EAGAIN: nothing more queued
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      // Records vary in length with the name, so the step is taken before any `continue`.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      auto dir = dirs_.find(event->wd);
      if (dir == dirs_.end() || event->len == 0) continue;
      const std::filesystem::path path = dir->second / event->name;
      if (event->mask & IN_ISDIR) {
        if (event->mask & (IN_CREATE | IN_MOVED_TO)) Watch(path, nullptr);
      } else if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
        changed.insert(path);
      }
    }
  }
  return {changed.begin(), changed.end()};
}

}  // namespace engine
