#pragma once

// "file:" URLs and the whole-file reads behind them.
//
// Accepted forms: "file:///abs/path", "file://localhost/abs/path" and "file:/abs/path", and
// "file:////abs/path", which is what "file:///" followed by an absolute path gives (the script
// utility's data path URL): slashes repeated at the start of the path are read as one. The path
// is percent-decoded ("%20" is a space); '?' and '#' are kept in the name, since a
// local file has neither a query nor a fragment (encode them as %3F and %23 all the same). A
// host other than "localhost" is refused: the shell has no way to reach another machine's disk.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class FileUrl {
 public:
  // True when `url` starts with "file:" (any case).
  static bool IsFileUrl(std::string_view url);

  // The local path named by a file URL. False with a message in `error` for a malformed URL.
  static bool ToPath(std::string_view url, std::string& path, std::string& error);

  // Decodes %XX escapes. Refuses a truncated or non-hex escape and an encoded NUL character,
  // which no path may hold.
  static bool PercentDecode(std::string_view text, std::string& out, std::string& error);

  // Reads a whole regular file. Directories, pipes, devices and sockets are refused rather than
  // read: a pipe or a device may never end.
  static bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                       std::string& error);
};

}  // namespace engine
