/*
 * Finds Lua files along an ordered list of directories, reads them and names their chunks.
 * AddSearchPath stores each directory as a pattern such as "/game/lua/?.lua", FindFile fills in a
 * script name, ReadFile loads what FindFile chose, and ChunkName shortens a found path again. The
 * patterns are the shared state, and their order decides which of two files with the same name
 * wins.
 */
#include "platform/script/lua_file_utils.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/script/script_error.h"

namespace engine {
namespace {

constexpr std::string_view kPlaceholder = "?.lua";
constexpr std::string_view kExtension = ".lua";
constexpr std::string_view kPackagedPrefix = "jar:file:///";

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

std::string ForwardSlashes(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// The directory part of a pattern, ending in "/".
std::string_view PatternDir(std::string_view pattern) {
  // Relies on the pattern ending in the placeholder, as AddSearchPath builds it.
  return pattern.substr(0, pattern.size() - kPlaceholder.size());
}

}  // namespace

bool LuaFileUtils::IsFullPath(std::string_view path) {
  if (path.empty()) return false;
  if (IsSeparator(path.front())) return true;
  // The separator after the colon is required: "C:/lua" is full, but "C:lua" depends on the
  // drive's current directory. The cast is needed because isalpha is undefined for negative char
  // values.
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 &&
         path[1] == ':' && IsSeparator(path[2]);
}

bool LuaFileUtils::IsPackagedUrl(std::string_view path) {
  return path.starts_with(kPackagedPrefix);
}

void LuaFileUtils::AddSearchPath(std::string_view path) {
  std::string dir = ForwardSlashes(path);
  if (!IsFullPath(dir) && !IsPackagedUrl(dir)) {
    throw ScriptError(std::string(path) + " is not a full path");
  }
  // Slashes are made uniform before the comparison, so "/a/lua" and "/a/lua/" give one pattern,
  // and adding a directory again keeps its first position.
  if (!dir.ends_with('/')) dir.push_back('/');
  std::string pattern = dir + std::string(kPlaceholder);
  if (std::find(patterns_.begin(), patterns_.end(), pattern) == patterns_.end()) {
    patterns_.push_back(std::move(pattern));
  }
}

std::optional<std::string> LuaFileUtils::FindFile(std::string_view fileName) const {
  if (fileName.empty()) return std::nullopt;
  // A full path skips the search and is returned without checking that the file exists; ReadFile
  // makes that check.
  if (IsFullPath(fileName) || IsPackagedUrl(fileName)) {
    std::string path(fileName);
    if (!path.ends_with(kExtension)) path += kExtension;
    return path;
  }
  std::string_view name = fileName;
  // "main" and "main.lua" therefore lead to the same candidate.
  if (name.ends_with(kExtension)) name.remove_suffix(kExtension.size());
  for (const std::string& pattern : patterns_) {
    std::string candidate =
        std::string(PatternDir(pattern)) + std::string(name) + std::string(kExtension);
    // A file-system check cannot see inside a package: a packaged candidate is taken as it is,
    // and reading it tells whether it is there.
    if (IsPackagedUrl(candidate) || FileExists(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> LuaFileUtils::ReadFile(std::string_view fileName) {
  const std::optional<std::string> found = FindFile(fileName);
  if (!found || IsPackagedUrl(*found) || !FileExists(*found)) return std::nullopt;
  std::ifstream in(*found, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::string LuaFileUtils::ChunkName(std::string_view foundPath) const {
  const std::string path = ForwardSlashes(foundPath);
  for (const std::string& pattern : patterns_) {
    const std::string_view dir = PatternDir(pattern);
    if (!path.starts_with(dir) || path.size() == dir.size()) continue;
    // The search directory's own name stays in the chunk name: ".../lua/" gives "lua/...".
    const std::string_view withoutSlash = dir.substr(0, dir.size() - 1);
    const std::size_t parentEnd = withoutSlash.find_last_of('/');
    // For "/game/lua/ui/main.lua" under "/game/lua/", the parent's slash is at 5, so the name is
    // "lua/ui/main.lua".
    return path.substr(parentEnd == std::string_view::npos ? 0 : parentEnd + 1);
  }
  // Outside the search directories the last two parts are kept: "/tmp/tools/run.lua" gives
  // "tools/run.lua".
  const std::size_t last = path.find_last_of('/');
  // Returning for a slash at 0 also keeps `last - 1` below from wrapping around.
  if (last == std::string::npos || last == 0) return path.substr(last == 0 ? 1 : 0);
  const std::size_t previous = path.find_last_of('/', last - 1);
  return path.substr(previous == std::string::npos ? 0 : previous + 1);
}

bool LuaFileUtils::FileExists(const std::string& path) const {
  // With an error code the check does not throw on a file-system error; such a path counts as
  // missing.
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace engine
