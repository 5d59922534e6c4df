#pragma once

// The built-in content as the shell runs it in a desktop editor, for the demo table's tests: a
// copy of the content with its plain scripts where an editor reads them, the shell's set-up of
// an engine on it, and the script host started on the persistent host object.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "apps/shell/content.h"
#include "platform/core/engine.h"
#include "script/lua_manager.h"

namespace demo_shell {

// Copies the content folder `source` into `into`/content and loads it.
shell::Content CopyContent(const std::filesystem::path& source, const std::filesystem::path& into);

// An engine on `content` with its user data under `dataRoot`, set up as the shell sets it up:
// settings, app constants, runtime settings, the shell's classes and script bindings, the
// assets scenes name and the scene build list.
std::unique_ptr<engine::Engine> MakeEngine(const shell::Content& content,
                                           const std::filesystem::path& dataRoot);

// The first scene, "SceneMain", with the persistent "GameManager" holding the script host and
// the shared timer service (as the shell's manager registry puts it: one made lazily in a scene
// would go, with its pending actions, when the table scene replaces that scene); the script
// host is started.
LuaManager& StartScripts(engine::Engine& engine);

// A script expression's value as a number (nullopt when it is not one).
std::optional<double> Number(LuaManager& lua, const std::string& expression);

}  // namespace demo_shell
