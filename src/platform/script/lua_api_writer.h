#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

class LuaState;

// Editor definitions of everything a Lua state offers scripts: one file per binding section
// ("<section>.lua": platform, script, ui, ...) written from the state's script surface, with
// `---@class`, `---@field`, `---@param`, `---@return` and `---@overload` annotations, plus
// "base.lua" for the tables the base scripts add (events, value types), read from the state
// itself. Every file is plain Lua that runs in an empty state, so an editor's language server
// reads it as a library and nothing in it can drift from the registered classes.
//
// The state must have its classes registered; its base scripts are started when they were not.
class LuaApiWriter {
 public:
  explicit LuaApiWriter(LuaState& state) : state_(state) {}

  // The text of one section's file.
  std::string SectionText(const std::string& section) const;
  // The text of "base.lua".
  std::string BaseText() const;
  // Writes every file into `dir` (created when missing) and returns their paths. Throws
  // std::runtime_error naming the file when one cannot be written.
  std::vector<std::filesystem::path> Write(const std::filesystem::path& dir) const;

 private:
  LuaState& state_;
};

}  // namespace engine
