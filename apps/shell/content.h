#pragma once

// The content folder the shell boots: its settings file and its build list of scenes.
//
// A content folder holds settings.json, the scene files it names and the packaged-content folder
// StreamingAssets/. Every problem found here is the content's, reported as ContentError with a
// message that names the file concerned; the shell prints it and exits with code 2.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/settings.h"

namespace shell {

class ContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The built-in content for a binary in `binaryDir`: <binaryDir>/content when it is a folder (a
// build tree), else <binaryDir>/../share/pusher-shell/content (an installed tree); nullopt when
// neither exists.
std::optional<std::filesystem::path> FindBuiltInContent(const std::filesystem::path& binaryDir);

// The folder of the running binary, from /proc/self/exe; empty when it cannot be read.
std::filesystem::path BinaryDir();

struct Content {
  // Absolute and normalised.
  std::filesystem::path dir;
  // settings.json with the command line's overrides applied.
  engine::Settings settings;
  // The build list: absolute paths of the files the "scenes" key names, in order.
  std::vector<std::filesystem::path> scenes;
};

// Reads <dir>/settings.json, applies `overrides` ("key=value", in order) and checks the build
// list. Throws ContentError for: a missing or unreadable folder; a settings file that is
// missing, unreadable, not JSON ("<file>:<line>:<column>: ...") or not an object; an override
// that cannot apply; a "scenes" key that is not a non-empty list of strings; a scene entry that
// is absolute or leaves the folder with ".." (the build list only ever names files of the
// content); and a scene file that does not exist.
Content LoadContent(const std::filesystem::path& dir, const std::vector<std::string>& overrides);

}  // namespace shell
