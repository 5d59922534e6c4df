/*
 * Builds the script folder paths by joining fixed endings to the application's data paths, without
 * checking that the folders exist.
 */
#include "script/lua_const.h"

#include <fmt/format.h>

#include "platform/core/application.h"

std::string LuaConst::luaDir(const engine::Application& application) {
  return application.dataPath() + "/MyPlugins/Tessel/Lua";
}

std::string LuaConst::glueDir(const engine::Application& application) {
  return application.dataPath() + "/MyPlugins/Tessel/Glue/Lua";
}

std::string LuaConst::luaResDir(const engine::Application& application) {
  return fmt::format("{0}/{1}/Lua", application.persistentDataPath(), osDir);
}

std::string LuaConst::zbsDir(const engine::Application& application) {
  // Ends in a slash, unlike the other folders.
  return luaResDir(application) + "/mobdebug/";
}
