#pragma once

// Names of files that come from outside (archive entries, manifest lines) turned into paths
// relative to a destination folder, refusing every name that could leave that folder.

#include <optional>
#include <string>
#include <string_view>

class EntryPath {
 public:
  EntryPath() = delete;

  // `name` with every '\' turned into '/', or nullopt when the result is absolute ("/x"), has a
  // drive prefix ("C:x", "C:/x"), holds a ".." segment or a NUL character. "." and empty
  // segments stay: they name the same folder and cannot climb out of it. A trailing '/' is kept
  // (it marks a folder entry).
  static std::optional<std::string> Normalise(std::string_view name);
};
