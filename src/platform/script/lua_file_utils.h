#pragma once

// The binding layer's script file utility: the search patterns that `require` and DoFile use to
// find script files, and the reading of a found file. The game installs its own loader (a
// subclass) to decide how files are read (for instance deciphered).
//
// Search patterns are directories followed by "/" and "?.lua", searched in insertion order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class LuaFileUtils {
 public:
  LuaFileUtils() = default;
  virtual ~LuaFileUtils() = default;
  LuaFileUtils(const LuaFileUtils&) = delete;
  LuaFileUtils& operator=(const LuaFileUtils&) = delete;

  // Adds the pattern "<path>/?.lua". `path` must be a full path (rooted: "/..." or a drive
  // "X:/...") or a packaged-content URL ("jar:file:///..."); otherwise throws ScriptError with a
  // message ending in " is not a full path". Backslashes become "/", a missing trailing "/" is
  // added, and a pattern already present is not added twice.
  void AddSearchPath(std::string_view path);
  void ClearSearchPaths() { patterns_.clear(); }
  // The patterns, each ending in "/?.lua".
  const std::vector<std::string>& searchPatterns() const { return patterns_; }

  // Where a script file is, or nullopt:
  // 1. an empty name finds nothing;
  // 2. a full path or packaged-content URL is taken unchanged, with ".lua" appended when it does
  //    not already end in ".lua";
  // 3. otherwise a trailing ".lua" is removed and, for each pattern in order, "?" is replaced by
  //    the name; the first candidate that exists as a file wins, and a candidate that is a
  //    packaged-content URL is taken without an existence check.
  std::optional<std::string> FindFile(std::string_view fileName) const;

  // Finds and reads a script file; nullopt when not found or not readable. The base reads plain
  // files; subclasses add packaged-content reading and deciphering.
  virtual std::optional<std::vector<std::uint8_t>> ReadFile(std::string_view fileName);

  // The chunk name a found file runs under: its path relative to the parent of the search
  // directory it was found in ("lua/Main.lua" for ".../lua/?.lua"), so tracebacks name
  // "lua/Main.lua:12" wherever the file came from. A full path outside every pattern keeps its
  // last two path components.
  std::string ChunkName(std::string_view foundPath) const;

  // A rooted path: a leading "/" or "\", or a drive letter, ':' and a slash of either kind
  // ("C:/x", "C:\x"; "C:x" is not rooted).
  static bool IsFullPath(std::string_view path);
  // Begins with "jar:file:///".
  static bool IsPackagedUrl(std::string_view path);

  // The script-bundle mode flag (scripts read from bundles); always off in this shell.
  bool beZip = false;

 protected:
  // File-system existence test used by FindFile; tests may override it.
  virtual bool FileExists(const std::string& path) const;

 private:
  std::vector<std::string> patterns_;
};

}  // namespace engine
