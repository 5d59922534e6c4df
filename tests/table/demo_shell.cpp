/*
 * Sets up a working shell engine on a private copy of the content. The calls build on each other:
 * the Content from CopyContent feeds MakeEngine, StartScripts puts a scene and the script host
 * into that engine, and Number then asks the host's Lua state for values. The reference
 * StartScripts returns points into the engine, so the engine must outlive it.
 */
#include "demo_shell.h"

#include <cstdint>

#include "apps/shell/engine_config.h"
#include "apps/shell/options.h"
#include "apps/shell/physic_materials.h"
#include "apps/shell/render_materials.h"
#include "apps/shell/script_registrars.h"
#include "apps/shell/shell_classes.h"
#include "common/app_const.h"
#include "platform/core/scene_manager.h"
#include "platform/core/settings.h"
#include "platform/script/lua_state.h"
#include "ui/timer_tools.h"

namespace demo_shell {

namespace fs = std::filesystem;

shell::Content CopyContent(const fs::path& source, const fs::path& into) {
  const fs::path copy = into / "content";
  fs::copy(source, copy, fs::copy_options::recursive);
  fs::create_directories(copy / "StreamingAssets");
  // The scripts go to StreamingAssets/lua as well, and that parent folder must exist first because
  // a recursive copy creates just the last folder of its target path.
  fs::copy(copy / "lua", copy / "StreamingAssets/lua", fs::copy_options::recursive);
  return shell::LoadContent(copy, {});
}

std::unique_ptr<engine::Engine> MakeEngine(const shell::Content& content,
                                           const fs::path& dataRoot) {
  shell::Options options;
  options.contentDir = content.dir;
  options.dataRoot = dataRoot;
  options.platform = engine::Platform::DesktopEditor;
  auto engine =
      std::make_unique<engine::Engine>(shell::MakeEngineConfig(content.settings, options));
  engine->SetService(std::make_shared<engine::Settings>(content.settings));
  AppConst::Configure(content.settings, *engine);
  shell::ApplyRuntimeSettings(*engine, shell::ReadRuntimeSettings(content.settings));
  shell::RegisterShellClasses(engine->classes());
  shell::AddShellBindings(engine->Service<engine::ScriptBindings>());
  engine->scenes().SetAssetResolver(shell::RenderAssetResolver(
      shell::ReadRenderMaterials(content.settings), engine->Service<engine::BuiltInMeshes>(),
      shell::PhysicMaterialResolver(shell::ReadPhysicMaterials(content.settings))));
  engine->scenes().SetBuildList(content.scenes);
  return engine;
}

LuaManager& StartScripts(engine::Engine& engine) {
  engine.SetActiveScene(engine.NewScene("SceneMain", -1, ""));
  engine::SceneObject& host = engine.CreateObject("GameManager");
  engine.KeepAcrossLoads(host);
  auto& lua = host.AddComponent<LuaManager>();
  host.AddComponent<Com::Zq::Utils::TimerTools>();
  // Starting comes after the timer component is attached, so scripts that run at start-up find it
  // on the kept host.
  lua.InitStart();
  return lua;
}

// Wraps the expression in a global Lua function, replaced on each call, and runs it. A syntax
// error, a failing call, an empty result or a non-numeric value gives nullopt; an integer 2 comes
// back as 2.0.
std::optional<double> Number(LuaManager& lua, const std::string& expression) {
  if (!lua.lua()->DoString("function __probe() return " + expression + " end")) {
    return std::nullopt;
  }
  auto result = lua.lua()->CallFunction("__probe", {});
  if (!result || result->empty()) return std::nullopt;
  if (const auto* i = result->front().get_if<std::int64_t>()) return static_cast<double>(*i);
  if (const auto* d = result->front().get_if<double>()) return *d;
  return std::nullopt;
}

}  // namespace demo_shell
