/*
 * Finds a content folder and turns it into a checked Content value: the absolute folder, its
 * settings with the overrides applied, and the scene files as full paths. LoadContent works from
 * the folder to the settings to the scenes and throws a ContentError at the first fault. The two
 * finders report failure by an empty result instead, and BinaryDir's empty path can be passed
 * straight to FindBuiltInContent, which answers nullopt.
 */
#include "apps/shell/content.h"

#include <fmt/format.h>

#include <system_error>

namespace shell {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSettingsFile = "settings.json";

bool IsDirectory(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// True when `relative` stays inside the folder it is relative to: not absolute, no root name,
// no ".." step.
bool StaysInside(const fs::path& relative) {
  if (relative.empty() || relative.is_absolute() || relative.has_root_name() ||
      relative.has_root_directory()) {
    return false;
  }
  // Normalizing first lets inner ".." steps cancel out: "a/../b.json" becomes "b.json" and passes,
  // while "a/../../b.json" becomes "../b.json" and is refused.
  for (const fs::path& part : relative.lexically_normal()) {
    if (part == "..") return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> FindBuiltInContent(const fs::path& binaryDir) {
  // Without this test an empty path would make the lookup relative to the working directory.
  if (binaryDir.empty()) return std::nullopt;
  const fs::path beside = binaryDir / "content";
  if (IsDirectory(beside)) return beside;
  // For a binary in /opt/game/bin this gives /opt/game/share/pusher-shell/content once normalized.
  const fs::path installed = binaryDir / ".." / "share" / "pusher-shell" / "content";
  if (IsDirectory(installed)) return installed.lexically_normal();
  return std::nullopt;
}

fs::path BinaryDir() {
  std::error_code error;
  // On Linux this link leads to the running executable, however it was started.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return self.parent_path();
}

Content LoadContent(const fs::path& dir, const std::vector<std::string>& overrides) {
  std::error_code error;
  fs::path absolute = fs::absolute(dir, error);
  if (error) absolute = dir;
  absolute = absolute.lexically_normal();
  // "/data/game/" keeps its last separator when normalized and so has no file name; its parent
  // path is "/data/game".
  if (!absolute.has_filename()) absolute = absolute.parent_path();  // a trailing separator
  const std::string shown = absolute.string();

  const fs::file_status status = fs::status(absolute, error);
  if (error || !fs::exists(status)) {
    throw ContentError(fmt::format("{}: content folder not found", shown));
  }
  if (!fs::is_directory(status)) {
    throw ContentError(fmt::format("{}: content path is not a folder", shown));
  }
  // Listing the folder is the plain test that it can be read.
  fs::directory_iterator listing(absolute, error);
  if (error) {
    throw ContentError(
        fmt::format("{}: cannot read the content folder: {}", shown, error.message()));
  }

  const fs::path settingsFile = absolute / kSettingsFile;
  try {
    engine::Settings settings = engine::Settings::Load(settingsFile);
    // Overrides go in before "scenes" is read, so one that sets the scene list takes effect and
    // passes the same checks.
    for (const std::string& assignment : overrides) settings.Override(assignment);

    const std::vector<std::string> entries = settings.GetStringList("scenes");
    if (entries.empty()) {
      throw ContentError(fmt::format("{}: key 'scenes' must list at least one scene file",
                                     settings.SourceOf("scenes")));
    }
    std::vector<fs::path> scenes;
    for (const std::string& entry : entries) {
      const fs::path relative(entry);
      if (!StaysInside(relative)) {
        throw ContentError(fmt::format("{}: scene '{}' must be a path inside the content folder",
                                       settings.SourceOf("scenes"), entry));
      }
      const fs::path file = (absolute / relative).lexically_normal();
      // With the error argument a failed lookup yields false instead of throwing, so it ends in
      // the same message as a missing file or a folder.
      if (!fs::is_regular_file(file, error)) {
        throw ContentError(
            fmt::format("{}: scene file '{}' not found", settings.SourceOf("scenes"), entry));
      }
      scenes.push_back(file);
    }
    return Content{absolute, std::move(settings), std::move(scenes)};
  } catch (const engine::SettingsError& e) {
    // Settings errors are passed on under their own text as ContentError, so the caller has one
    // type to catch for bad content.
    throw ContentError(e.what());
  }
}

}  // namespace shell
