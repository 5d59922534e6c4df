/*
 * Puts a response body into a file, either from the start or continuing at an offset. Begin picks
 * one of three modes from the response head: write the body, keep its first bytes in memory, or
 * drop it. Write then follows that mode, so bytes given to it before Begin would be dropped. The
 * first failure stays in error_ and makes the later calls return false as well.
 */
#include "platform/net/http_file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <utility>

namespace engine {

long long ContentRangeStart(const std::string& value) {
  const std::string prefix = "bytes ";
  if (value.compare(0, prefix.size(), prefix) != 0) return -1;
  long long first = -1;
  const char* begin = value.data() + prefix.size();
  const auto [end, error] = std::from_chars(begin, value.data() + value.size(), first);
  if (error != std::errc() || end == begin || *end != '-') return -1;
  return first;
}

HttpFileSink::HttpFileSink(std::string path, std::int64_t resumeFrom)
    : path_(std::move(path)), resumeFrom_(std::max<std::int64_t>(resumeFrom, 0)) {}

HttpFileSink::~HttpFileSink() {
  if (fd_ >= 0) ::close(fd_);
}

// With an empty `what` the text comes from errno, so callers clear errno before the system call;
// if it is still 0, EIO stands in.
bool HttpFileSink::Fail(const std::string& what) {
  const int code = errno != 0 ? errno : EIO;
  error_ = what.empty() ? std::generic_category().message(code) : what;
  writing_ = false;
  return false;
}

bool HttpFileSink::Begin(int status, const std::string& contentRange) {
  if (begun_) return error_.empty();
  begun_ = true;
  keep_ = status < 200 || status >= 300;
  if (keep_) return true;
  std::int64_t from = 0;
  // Returning early here leaves both writing_ and keep_ false, and Write then drops the body.
  if (status == 206) {
    // Only a continuation of exactly what was asked for may be appended.
    if (resumeFrom_ == 0 || ContentRangeStart(contentRange) != resumeFrom_) return true;
    from = resumeFrom_;
  }
  errno = 0;
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return Fail({});
  struct stat info {};
  errno = 0;
  if (::fstat(fd_, &info) != 0) return Fail({});
  // Cut only what must go: truncating a file to nothing makes some file systems (ext4) write
  // all of it out when it is closed, which would stall the end of every download.
  if (S_ISREG(info.st_mode) && info.st_size != from) {
    // Extending the file would fill the gap with zeros: 300 bytes on disk cannot be continued from
    // offset 500.
    if (info.st_size < from) {
      errno = 0;
      return Fail("the file " + path_ + " is shorter than the range asked for");
    }
    errno = 0;
    if (::ftruncate(fd_, from) != 0) return Fail({});
  }
  errno = 0;
  // Pipes and devices are neither cut nor positioned; they just take the bytes.
  if (S_ISREG(info.st_mode) && ::lseek(fd_, from, SEEK_SET) < 0) return Fail({});
  start_ = from;
  writing_ = true;
  return true;
}

bool HttpFileSink::Write(const char* data, std::size_t length) {
  if (!error_.empty()) return false;
  if (!writing_) {
    if (keep_) {
      // With 65000 bytes kept there is room for 536 more. The inner min keeps the unsigned
      // subtraction from wrapping.
      const std::size_t room = kMaxKeptBody - std::min(kMaxKeptBody, keptBody_.size());
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
      keptBody_.insert(keptBody_.end(), bytes, bytes + std::min(room, length));
    }
    return true;
  }
  while (length > 0) {
    errno = 0;
    const ssize_t n = ::write(fd_, data, length);
    // An interrupted call wrote nothing and is repeated; a short write moves on to the remaining
    // bytes.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail({});
    data += n;
    length -= static_cast<std::size_t>(n);
    written_ += n;
  }
  return true;
}

bool HttpFileSink::Close() {
  if (fd_ < 0) return error_.empty();
  // The descriptor is given up before closing, so the destructor cannot close the same number a
  // second time.
  const int fd = std::exchange(fd_, -1);
  errno = 0;
  if (::close(fd) != 0 && error_.empty()) return Fail({});
  return error_.empty();
}

}  // namespace engine
