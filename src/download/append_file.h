#pragma once

// AppendFile: a file opened for appending whose every failure is reported. Writes are checked
// and flushed, so a full disk or an unwritable directory surfaces as std::system_error carrying
// the system's error text, never as a silently short file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class AppendFile {
 public:
  AppendFile() = default;

  // Opens `path` for appending (created when missing); `truncate` starts it empty.
  void Open(const std::string& path, bool truncate);
  bool isOpen() const { return file_ != nullptr; }
  void Write(const std::uint8_t* data, std::size_t size);
  // Pushes buffered bytes to the file system.
  void Flush();
  // Flushes and closes; throws when the last bytes could not be written.
  void Close();
  // Closes without reporting errors (for failure paths and destructors).
  void Abandon();

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
};

// The text for an exception thrown while writing or moving files: the system's message for
// system and file-system errors ("No space left on device"), what() otherwise.
std::string ErrorText(const std::exception& error);
