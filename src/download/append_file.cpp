/*
 * Wraps a C file stream so that failed opens, writes, flushes and closes are thrown as
 * std::system_error. Open must come before Write, which throws EBADF without a file, while Flush
 * and Close then do nothing.
 */
#include "download/append_file.h"

#include <cerrno>
#include <system_error>

namespace {

[[noreturn]] void ThrowErrno() {
  // A failed call may leave errno at 0, which would read as success, so EIO stands in. Callers
  // clear errno first to keep out a stale code.
  const int code = errno != 0 ? errno : EIO;
  throw std::system_error(code, std::generic_category());
}

}  // namespace

void AppendFile::Open(const std::string& path, bool truncate) {
  Abandon();
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), truncate ? "wb" : "ab");
  if (f == nullptr) ThrowErrno();
  file_.reset(f);
}

void AppendFile::Write(const std::uint8_t* data, std::size_t size) {
  if (!file_) throw std::system_error(EBADF, std::generic_category());
  errno = 0;
  if (size > 0 && std::fwrite(data, 1, size, file_.get()) != size) ThrowErrno();
}

void AppendFile::Flush() {
  if (!file_) return;
  errno = 0;
  if (std::fflush(file_.get()) != 0) ThrowErrno();
}

void AppendFile::Close() {
  if (!file_) return;
  errno = 0;
  const bool flushed = std::fflush(file_.get()) == 0;
  // Saved because fclose may change errno; the flush error is the one reported if both fail.
  const int flushError = errno;
  // Ownership is given up before fclose, so the deleter cannot close the stream a second time,
  // even after a throw.
  std::FILE* f = file_.release();
  errno = 0;
  const bool closed = std::fclose(f) == 0;
  if (!flushed) {
    errno = flushError;
    ThrowErrno();
  }
  if (!closed) ThrowErrno();
}

void AppendFile::Abandon() {
  file_.reset();
}

std::string ErrorText(const std::exception& error) {
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    return system->code().message();
  }
  return error.what();
}
