#include "apps/shell/shell.h"

#include <fmt/format.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "apps/shell/content.h"
#include "apps/shell/data_root.h"
#include "apps/shell/engine_config.h"
#include "apps/shell/frame_driver.h"
#include "apps/shell/headless_presentation.h"
#include "apps/shell/log_report.h"
#include "apps/shell/physic_materials.h"
#include "apps/shell/player_log.h"
#include "apps/shell/script_registrars.h"
#include "apps/shell/settings_check.h"
#include "apps/shell/shell_classes.h"
#include "apps/shell/signals.h"
#include "apps/shell/table_demo.h"
#include "boot/boot_classes.h"
#include "boot/start_up_command.h"
#include "common/app_const.h"
#include "diagnostics/crypt_util.h"
#include "platform/core/scene_manager.h"
#include "platform/platform_classes.h"
#include "platform/script/lua_state.h"
#include "platform/sdk/desktop_advertising_id.h"
#include "script/lua_manager.h"
#include "ui/ui_toolkit_classes.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLogDomain = "shell";

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

void Report(std::ostream& err, std::string_view message) {
  err << "pusher-shell: " << message << '\n';
  err.flush();
}

std::string Summary(const DriverResult& result, const std::string& scene) {
  return fmt::format("pusher-shell: {} frame{}, {:.2f} s of game time, scene '{}'", result.frames,
                     result.frames == 1 ? "" : "s", result.gameTime, scene);
}

// A run a signal ended says so in its exit code, so that a wrapper can tell it from a finished one.
int ExitCodeOf(const DriverResult& result) {
  switch (result.quitSignal) {
    case SIGINT:
      return kExitInterrupted;
    case SIGTERM:
      return kExitTerminated;
    default:
      return kExitOk;
  }
}

}  // namespace

int Run(const Options& given, std::ostream& out, std::ostream& err) {
  Options options = given;
  if (options.contentDir.empty()) {
    const fs::path binaryDir = BinaryDir();
    const std::optional<fs::path> builtIn = FindBuiltInContent(binaryDir);
    if (!builtIn) {
      Report(err, fmt::format("no built-in content found (looked for {0}/content and "
                              "{0}/../share/pusher-shell/content); pass --content DIR",
                              binaryDir.string()));
      return kExitBadContent;
    }
    options.contentDir = *builtIn;
  }

  std::optional<Content> content;
  engine::EngineConfig config;
  RuntimeSettings runtime;
  PhysicMaterials materials;
  TableDemo::Options demoOptions;
  try {
    content.emplace(LoadContent(options.contentDir, options.overrides));
    options.contentDir = content->dir;
    config = MakeEngineConfig(content->settings, options);
    runtime = ReadRuntimeSettings(content->settings);
    materials = ReadPhysicMaterials(content->settings);
    demoOptions = ReadTableDemoOptions(content->settings, options);
  } catch (const ContentError& e) {
    Report(err, e.what());
    return kExitBadContent;
  } catch (const engine::SettingsError& e) {
    Report(err, e.what());
    return kExitBadContent;
  }

  const fs::path dataRoot = config.application.dataRoot;
  // Held until the process ends: a second shell on this data root would break this one's update.
  std::optional<DataRootLock> dataRootLock;
  try {
    dataRootLock.emplace(dataRoot);
  } catch (const DataRootError& e) {
    Report(err, e.what());
    return kExitBadContent;
  }
  const std::string platform(engine::PlatformName(config.application.platform));
  engine::Engine engine(std::move(config));
  // Errors of the scripts and the engine show on stderr whatever the log switch says.
  engine.log().SetErrorsToStderr(true);
  // The settings stay reachable as a service: managers read their own keys from them.
  engine.SetService(std::make_shared<engine::Settings>(content->settings));
  try {
    AppConst::Configure(content->settings, engine);
    engine::DesktopAdvertisingId::Install(engine, content->settings);
    CheckServiceSettings(content->settings, engine);
  } catch (const engine::SettingsError& e) {
    Report(err, e.what());
    return kExitBadContent;
  }
  // The UI, render and boot components, so that scene files can name them.
  RegisterShellClasses(engine.classes());
  // The shell's script-visible classes, registered in every Lua state the script host makes.
  AddShellBindings(engine.Service<engine::ScriptBindings>());
  // "StartUp", sent by the Main component of the scene "SceneMain", builds the managers.
  RegisterStartUpCommand(engine);
  // The log console (when asked for) records from here on: the whole start is in it.
  InstallLogConsole(engine);
  engine::Log& log = engine.log();
  log.SetVerbose(options.verbose);
  // The cipher of the game's enciphered files (scripts, tips): this engine's, reporting to its
  // log.
  if (content->settings.Find("cipher") != nullptr) {
    std::string problem;
    if (!engine.Service<CryptUtil>().Configure(content->settings, &problem)) {
      Report(err, problem);
      return kExitBadContent;
    }
  } else {
    log.Warning(kLogDomain,
                "no cipher key and IV in the settings: enciphered files cannot be read");
  }
  ApplyRuntimeSettings(engine, runtime);
  if (auto problem = AddPlayerLog(log, dataRoot)) {
    Report(err, fmt::format("warning: {}; running without the player log", *problem));
  }
  // The settings themselves are never logged: they may hold keys.
  log.Info(kLogDomain, "pusher-shell {} starting: content {}, platform {}, data root {}",
           engine.application().version(), content->dir.string(), platform,
           engine.application().userDataRoot());
  if (!options.headless && HasDisplay()) {
    log.Info(kLogDomain, "this release has no window: running headless under the display");
  }

  // Caught from here on, so that an interrupt while the first scene loads still ends the run
  // through the game's quit events (after one frame) rather than killing the process.
  SignalHandlers signals;
  engine::SceneManager& scenes = engine.scenes();
  scenes.SetAssetResolver(PhysicMaterialResolver(std::move(materials)));
  scenes.SetBuildList(content->scenes);
  try {
    scenes.LoadScene(0);
  } catch (const engine::SceneLoadError& e) {
    // Said on stderr below, in the shell's own form; the log keeps it for the player log.
    log.SetErrorsToStderr(false);
    log.Error(kLogDomain, "{}", e.what());
    engine.Shutdown();
    log.Flush();
    Report(err, e.what());
    return kExitBadContent;
  }

  // Every run is headless in this release: the terminal shows the startup's bar and dialogs.
  HeadlessPresentation presentation(engine, out,
                                    {options.pressDialogs, IsInteractiveTerminal(out)});
  DriverHooks hooks;
  hooks.pollSignals = [&signals] { return signals.TakeEvents(); };
  // With nobody at the screen, random taps on the table keep its coins flowing.
  std::optional<TableDemo> demo;
  if (options.headless) demo.emplace(engine, demoOptions);
  FrameDriver driver(engine, {options.fast, options.frames, options.seconds}, std::move(hooks));
  const DriverResult result = driver.Run();
  presentation.Finish();
  if (demo) {
    if (const std::optional<std::string> line = demo->SummaryLine()) {
      log.Info(kLogDomain, "{}", *line);
      out << *line << '\n';
    }
  }
  const std::string scene = scenes.activeSceneName();
  // The startup handed over to the scripts, and they failed (their errors are already out).
  const auto* host = engine.FindComponent<LuaManager>(true);
  const bool scriptsFailed = host != nullptr && host->started() && !host->scriptsRunning();
  MailLogReport(engine, out, err);
  engine.Shutdown();
  const std::string summary = Summary(result, scene);
  log.Info(kLogDomain, "{}", summary);
  log.Flush();
  out << summary << '\n';
  out.flush();
  if (const int signalled = ExitCodeOf(result); signalled != kExitOk) return signalled;
  if (scriptsFailed) {
    Report(err,
           "the game's scripts did not start: Main.lua or its MainFunc failed (the error is "
           "above and in the player log)");
    return kExitScriptsFailed;
  }
  return kExitOk;
}

int Main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLine commandLine = ParseCommandLine(args);
    switch (commandLine.action) {
      case CommandLine::Action::Help:
      case CommandLine::Action::Version:
        std::cout << commandLine.message << std::flush;
        return kExitOk;
      case CommandLine::Action::Error:
        Report(std::cerr, commandLine.message);
        std::cerr << "Run 'pusher-shell --help' for the flags.\n";
        return kExitBadCommandLine;
      case CommandLine::Action::Run:
        break;
    }
    return Run(commandLine.options, std::cout, std::cerr);
  } catch (const std::exception& e) {
    Report(std::cerr, fmt::format("internal error: {}", e.what()));
    return kExitInternalError;
  }
}

}  // namespace shell
