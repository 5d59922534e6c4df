#include "apps/shell/shell.h"

#include <fmt/format.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "apps/shell/audio_output.h"
#include "apps/shell/console_client.h"
#include "apps/shell/content.h"
#include "apps/shell/data_root.h"
#include "apps/shell/engine_config.h"
#include "apps/shell/frame_driver.h"
#include "apps/shell/headless_presentation.h"
#include "apps/shell/log_report.h"
#include "apps/shell/lua_api_export.h"
#include "apps/shell/physic_materials.h"
#include "apps/shell/player_log.h"
#include "apps/shell/render_materials.h"
#include "apps/shell/script_registrars.h"
#include "apps/shell/service_stand_ins.h"
#include "apps/shell/settings_check.h"
#include "apps/shell/shell_classes.h"
#include "apps/shell/signals.h"
#include "apps/shell/table_demo.h"
#include "boot/boot_classes.h"
#include "boot/start_up_command.h"
#include "common/app_const.h"
#include "diagnostics/crypt_util.h"
#include "platform/core/scene_manager.h"
#include "platform/drawing_sources.h"
#include "platform/platform_classes.h"
#include "platform/render/gl/window_host.h"
#include "platform/script/lua_state.h"
#include "platform/script/script_console.h"
#include "platform/script/script_error_log.h"
#include "platform/script/script_hot_reload.h"
#include "platform/sdk/desktop_advertising_id.h"
#include "platform/window_input.h"
#include "platform/window_orientation.h"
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
  RenderMaterials renderMaterials;
  TableDemo::Options demoOptions;
  engine::AudioOutputOptions audioOptions;
  try {
    content.emplace(LoadContent(options.contentDir, options.overrides));
    options.contentDir = content->dir;
    config = MakeEngineConfig(content->settings, options);
    runtime = ReadRuntimeSettings(content->settings);
    materials = ReadPhysicMaterials(content->settings);
    renderMaterials = ReadRenderMaterials(content->settings);
    demoOptions = ReadTableDemoOptions(content->settings, options);
    audioOptions = ReadAudioOutputOptions(content->settings);
  } catch (const ContentError& e) {
    Report(err, e.what());
    return kExitBadContent;
  } catch (const engine::SettingsError& e) {
    Report(err, e.what());
    return kExitBadContent;
  }

  // The screenshot's folder must exist: better said now than after the whole run.
  if (!options.screenshot.empty()) {
    const fs::path folder = fs::absolute(options.screenshot).parent_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      Report(err, fmt::format("--screenshot: the folder {} does not exist", folder.string()));
      return kExitBadCommandLine;
    }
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
  if (options.console && config.application.platform != engine::Platform::DesktopEditor) {
    Report(err, fmt::format("--console: the Lua console opens only in desktop-editor runs, never "
                            "in a player ({})",
                            platform));
    return kExitBadCommandLine;
  }
  if (options.watch && config.application.platform != engine::Platform::DesktopEditor) {
    Report(err, fmt::format("--watch: reloading scripts needs the desktop-editor platform (plain "
                            "scripts read from the content folder), not {}",
                            platform));
    return kExitBadCommandLine;
  }
  engine::Engine engine(std::move(config));
  // Errors of the scripts and the engine show on stderr whatever the log switch says.
  engine.log().SetErrorsToStderr(true);
  // The settings stay reachable as a service: managers read their own keys from them.
  engine.SetService(std::make_shared<engine::Settings>(content->settings));
  try {
    AppConst::Configure(content->settings, engine);
    engine::DesktopAdvertisingId::Install(engine, content->settings);
    InstallServiceStandIns(engine, content->settings);
    CheckServiceSettings(content->settings, engine);
  } catch (const engine::SettingsError& e) {
    Report(err, e.what());
    return kExitBadContent;
  }
  // The UI, render and boot components, so that scene files can name them.
  RegisterShellClasses(engine.classes());
  // The shell's script-visible classes, registered in every Lua state the script host makes.
  AddShellBindings(engine.Service<engine::ScriptBindings>());
  if (!options.emitLuaApi.empty()) return EmitLuaApi(engine, options.emitLuaApi, out, err);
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
  // The sound card, or one log line and silence when there is none.
  InstallAudioOutput(engine, audioOptions);
  // A window under a display (or when asked for), else a hidden offscreen one when a screenshot
  // is wanted. Opened before the first scene, so that its objects wake up with the real screen
  // size.
  const bool wantWindow = !options.headless && (options.window || HasDisplay());
  std::unique_ptr<engine::WindowHost> window;
  std::optional<engine::WindowInput> windowInput;
  std::optional<engine::WindowOrientation> windowOrientation;
  if (wantWindow || !options.screenshot.empty()) {
    engine::GlWindow::Options windowOptions;
    windowOptions.title = fmt::format("pusher-shell {}", engine.application().version());
    windowOptions.offscreen = !wantWindow;
    // Offscreen, the picture has the configured screen size; a window shows the same shape,
    // at most 960 pixels tall, and may then be resized.
    const int width = engine.screen().width();
    const int height = engine.screen().height();
    const double scale = windowOptions.offscreen || height <= 960 ? 1.0 : 960.0 / height;
    windowOptions.width = std::max(1, static_cast<int>(width * scale));
    windowOptions.height = std::max(1, static_cast<int>(height * scale));
    std::string problem;
    window = engine::WindowHost::Open(engine, windowOptions, problem);
    // The canvases and the text meshes reach the picture through the drawing's seams, and the
    // window's mouse, touch and key events reach the engine's input.
    if (window != nullptr) {
      engine::ConnectDrawingSources(engine);
      windowInput.emplace(engine, *window);
      // Orientation switches of the scripts resize the window.
      windowOrientation.emplace(engine, *window, &*windowInput);
    }
    if (window == nullptr) {
      log.Warning(kLogDomain, "no window: {}; running headless", problem);
      Report(err, fmt::format("warning: no window ({}); running headless", problem));
    }
  }

  // Caught from here on, so that an interrupt while the first scene loads still ends the run
  // through the game's quit events (after one frame) rather than killing the process.
  SignalHandlers signals;
  engine::SceneManager& scenes = engine.scenes();
  scenes.SetAssetResolver(RenderAssetResolver(std::move(renderMaterials),
                                              engine.Service<engine::BuiltInMeshes>(),
                                              PhysicMaterialResolver(std::move(materials))));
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

  // The game's Lua state, once the script host made it.
  std::function<engine::LuaState*()> scriptState =
      [&engine, host = engine::ObjectRef<LuaManager>()]() mutable -> engine::LuaState* {
    if (!host.get()) host = engine.FindComponent<LuaManager>(true);
    return host.get() ? host.get()->lua() : nullptr;
  };
  // --watch: edited scripts are reloaded between frames (script_hot_reload.h).
  std::optional<engine::ScriptHotReload> hotReload;
  if (options.watch) hotReload.emplace(engine, scriptState);
  // --console: Lua lines from 127.0.0.1 run in the game's state between frames.
  std::optional<engine::ScriptConsole> console;
  if (options.console) {
    try {
      console.emplace(engine, scriptState, *options.console,
                      content->settings.GetString("console.token"));
    } catch (const std::exception& e) {
      engine.Shutdown();
      log.Flush();
      Report(err, e.what());
      return kExitBadContent;
    }
    out << "console: attach with pusher-shell --attach " << console->port() << '\n';
  }

  // With or without a window, the terminal shows the startup's bar and dialogs.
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
  bool screenshotFailed = false;
  if (!options.screenshot.empty()) {
    std::string problem;
    if (window == nullptr) {
      problem = "no screenshot: nothing could be drawn (no GL context)";
    } else if (window->SaveScreenshot(options.screenshot, problem)) {
      log.Info(kLogDomain, "screenshot written to {}", options.screenshot.string());
    }
    if (!problem.empty()) {
      log.Error(kLogDomain, "{}", problem);
      screenshotFailed = true;
    }
  }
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
  // Every distinct script error of the run with its count (repeats were logged once a second).
  if (const std::string errors = engine.Service<engine::ScriptErrorLog>().Summary();
      !errors.empty()) {
    log.Info(kLogDomain, "{}", errors);
    log.Flush();
    err << errors << '\n';
  }
  if (const int signalled = ExitCodeOf(result); signalled != kExitOk) return signalled;
  if (screenshotFailed) return kExitInternalError;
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
    if (commandLine.options.attach) {
      return AttachConsole(*commandLine.options.attach, std::cin, std::cout, std::cerr);
    }
    return Run(commandLine.options, std::cout, std::cerr);
  } catch (const std::exception& e) {
    Report(std::cerr, fmt::format("internal error: {}", e.what()));
    return kExitInternalError;
  }
}

}  // namespace shell
