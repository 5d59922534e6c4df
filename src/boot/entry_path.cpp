/*
 * Converts backslashes before any test, so "a\..\b" is split into segments and refused just as
 * "a/../b" is.
 */
#include "boot/entry_path.h"

#include <algorithm>

std::optional<std::string> EntryPath::Normalise(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.find('\0') != std::string::npos) return std::nullopt;
  if (!path.empty() && path.front() == '/') return std::nullopt;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    return std::nullopt;
  }
  std::size_t start = 0;
  // The last segment ends at the size, as min caps npos; start then becomes size + 1 and stops the
  // loop.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (std::string_view(path).substr(start, end - start) == "..") return std::nullopt;
    start = end + 1;
  }
  return path;
}
