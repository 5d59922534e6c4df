#include "platform/framework/manager_registry.h"
#include "script/lua_manager.h"
#include "script/util.h"
#include "script/util_internal.h"

#define ENGINE_LOG_DOMAIN "script"

namespace {

constexpr std::string_view kLuaManagerName = "LuaManager";

}  // namespace

LuaManager* util_detail::FindLuaManager(engine::Engine& engine) {
  return engine.Service<engine::ManagerRegistry>().GetManager<LuaManager>(kLuaManagerName);
}

void Util::ClearMemory(engine::Engine& engine) {
  if (LuaManager* lua = util_detail::FindLuaManager(engine)) lua->LuaGC();
}

std::optional<engine::ValueList> Util::CallMethod(engine::Engine& engine, std::string_view module,
                                                  std::string_view func,
                                                  const engine::ValueList& args) {
  LuaManager* lua = util_detail::FindLuaManager(engine);
  if (lua == nullptr) return std::nullopt;
  return lua->CallFunction(std::string(module) + "." + std::string(func), args);
}
