#pragma once

#include <string>
#include <string_view>

namespace engine {
class Application;
}  // namespace engine

// The binding layer's default script folders and switches. The game installs its own loader
// (LuaLoader) with its own search paths, so none of these folders is searched; they stay for
// scripts and tools that ask for them. The debugger and socket switches have no effect on the
// device build.
class LuaConst {
 public:
  LuaConst() = delete;

  static constexpr std::string_view osDir = "Android";
  static constexpr bool openLuaSocket = true;
  static constexpr bool openLuaDebugger = false;

  // <application data path>/MyPlugins/Tessel/Lua
  static std::string luaDir(const engine::Application& application);
  // <application data path>/MyPlugins/Tessel/Glue/Lua
  static std::string glueDir(const engine::Application& application);
  // <persistent data path>/Android/Lua
  static std::string luaResDir(const engine::Application& application);
  // luaResDir + "/mobdebug/"
  static std::string zbsDir(const engine::Application& application);
};
