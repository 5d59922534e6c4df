#pragma once

// Util: the small operations the scripts call by name (paths, digests, files, time, buttons,
// sorting orders, server selection) and that the shell uses for its storage locations, file
// reading and time formatting.
//
// Every member that needs the engine takes it as its first parameter; the binding layer passes
// the running engine, scripts do not. Main thread only, except md5, md5file and the plain file
// helpers, which have no thread affinity. Script-facing members answer null, 0, false or "" on
// bad input and write one line to the engine log; nothing is thrown across them except where
// stated (md5file, WriteFileText, CrashTest).
//
// The members are defined by theme: util.cpp (storage locations, environment, logging, server
// selection), util_files.cpp, util_digests.cpp, util_time.cpp, util_values.cpp (numbers, random
// draws, strings), util_objects.cpp (scene objects, layers, sorting orders, sprites),
// util_ui.cpp (button, slider and scroll-rect listeners) and util_calls.cpp (calls into the
// script host).
//
// Storage locations, by the application's platform identity:
//   DataPath (writable, ends with "/"):
//     Android, iPhone:         <persistentDataPath>/myplugins/tessel/
//     desktop, debug mode:     <dataPath>/StreamingAssets/          (AppConst::DebugMode())
//     desktop otherwise:       <userDataRoot>/myplugins/tessel/
//   AppContentPathURL (packaged content):
//     Android:                 jar:file://<dataPath>!/assets/
//     iPhone:                  <dataPath>/Raw/
//     desktop:                 <dataPath>/StreamingAssets/
// The desktop development layout of the game keeps its data directory and the developer
// settings files on a "D:" drive. Here that drive is the user data root
// (Application::userDataRoot(): $XDG_DATA_HOME/pusher-shell, ~/.local/share/pusher-shell or
// --data-root): "D:/myplugins/tessel/" is <userDataRoot>/myplugins/tessel/, "D:\slot.txt" is
// <userDataRoot>/slot.txt and "D:\openid.txt" is <userDataRoot>/openid.txt.
// The desktop editor on a macOS host would use the mobile layout; this shell runs on Linux, so
// the editor uses the desktop layout.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/meta/value.h"
#include "platform/script/script_function.h"

namespace engine {
class Animator;
class Button;
class Slider;
class ScrollRect;
class Sprite;
class Texture;
}  // namespace engine

// The random source behind Util::Random: one generator per engine, kept as an engine service
// (engine.Service<UtilRandom>()), seeded from std::random_device. Tests seed it for repeatable
// draws.
class UtilRandom {
 public:
  UtilRandom() : generator_(std::random_device{}()) {}
  void Seed(std::uint32_t seed) { generator_.seed(seed); }
  std::mt19937& generator() { return generator_; }

 private:
  std::mt19937 generator_;
};

class Util {
 public:
  Util() = delete;

  // Ticks (100 ns units) of 1970-01-01 00:00:00 counted from 0001-01-01 00:00:00.
  static constexpr std::int64_t from_ticks = 621'355'968'000'000'000;
  // Kept for scripts; nothing in the shell reads it.
  static inline std::vector<std::string> luaPaths;

  // Storage locations (see the table above).
  static std::string DataPath(engine::Engine& engine);
  // A file URL of DataPath with every '\' turned into '/': "file://" + the path, which begins
  // with '/' on this system ("file:///home/..."); "file:///" + the path for a drive path
  // ("file:///D:/...").
  static std::string DataPathURL(engine::Engine& engine);
  static std::string AppContentPathURL(engine::Engine& engine);
  // Any reachability; reachability through a local network.
  static bool NetAvailable(engine::Engine& engine);
  static bool IsWifi(engine::Engine& engine);

  // Length in seconds of the animator's clip named `clip`; 0 when the animator or the clip is
  // missing.
  static float GetClipLength(const engine::Animator* animator, std::string_view clip);

  // Conversions of script values. Floats are rounded to the nearest whole number, ties to even
  // (2.5 -> 2, 3.5 -> 4), and saturate at the bounds (NaN gives 0); bools give 1 or 0; texts are
  // read as decimal whole numbers (0 when they are not one); anything else gives 0.
  static int Int(const engine::Value& o);
  static std::int64_t Long(const engine::Value& o);
  // The value (a number, or a text read as one) as a float rounded to 2 decimals, ties to even.
  static float Float(const engine::Value& o);

  // An integer in [min, max) (min when max <= min) or a float in [min, max] (the bounds in
  // either order), from the engine's UtilRandom.
  static int Random(engine::Engine& engine, int min, int max);
  static float Random(engine::Engine& engine, float min, float max);

  // The part after the last "_", or the whole text when there is none.
  static std::string Uid(std::string_view uid);

  // Milliseconds since 1970-01-01 00:00:00 UTC.
  static std::int64_t GetTime();
  static std::int64_t GetTime(std::chrono::system_clock::time_point now);
  // Milliseconds from 1970-01-01 00:00:00 to the current local wall-clock time (the local time
  // read as if it were UTC; that is, UTC milliseconds plus the zone's offset).
  static double NowMillisecond();
  static double NowMillisecond(std::chrono::system_clock::time_point now);
  // The local time of the epoch (by the current time zone) plus `unixTime` seconds, counted on
  // the calendar (no second look at daylight saving), formatted with `formatDateStr`
  // (engine::FormatDateTime). "" when the result falls outside the years 1-9999 or the tick
  // count `unixTime` × 10^7 does not fit 64 bits.
  static std::string UnixTimeToDate(std::int64_t unixTime, std::string_view formatDateStr);
  // How long ago a "yyyy-MM-dd HH:mm:ss" local time was: "<days>天前" for 1-29 days or any
  // future day, "<days / 30>月前" from 30 days, the time as "HH:mm" on the same day. "" when the
  // text is not in that form.
  static std::string FormatDateToMail(std::string_view date);
  static std::string FormatDateToMail(std::string_view date,
                                      std::chrono::system_clock::time_point now);

  // The descendant at path `subnode` ("a/b") under `go`, or under `go`'s parent for Peer (the
  // top-level object of the scene has no parent: null). Null for a null `go`.
  static engine::SceneObject* Child(engine::SceneObject* go, std::string_view subnode);
  static engine::SceneObject* Peer(engine::SceneObject* go, std::string_view subnode);

  // MD5 of the bytes of `source`, 32 lower-case hexadecimal characters.
  static std::string md5(std::string_view source);
  // MD5 of a file's bytes. Throws engine::ScriptError("md5file() fail, error:" + cause).
  static std::string md5file(const std::string& file);

  // Destroys every child of `go`, last first (at the end of the frame, as every destruction).
  static void ClearChild(engine::Engine& engine, engine::SceneObject* go);
  // Runs a full Lua collection when the Lua manager exists. The engine has no collector of its
  // own and no unused-asset sweep: assets are freed when their last holder lets go.
  static void ClearMemory(engine::Engine& engine);
  // "file:///" on Android, "file://" everywhere else.
  static std::string GetFilePrefix(engine::Engine& engine);
  // The file at `filename` when it exists, else the script loader's ReadFile (search paths,
  // deciphering); "" when neither has it.
  static std::string GetFileText(engine::Engine& engine, std::string_view filename);
  // Vibrates the device once. No platform of this shell has a vibration motor: it logs at info.
  static void Shock(engine::Engine& engine);

  static void Log(engine::Engine& engine, std::string_view str);
  static void LogWarning(engine::Engine& engine, std::string_view str);
  static void LogError(engine::Engine& engine, std::string_view str);
  // Throws engine::ScriptError with a null-reference message (for testing crash reports).
  [[noreturn]] static void CrashTest();
  // Logs the error "退出游戏" and asks the application to quit (at the end of the frame).
  static void QuitApplication(engine::Engine& engine);
  // 0 outside the desktop editor. In the editor: -1 when <dataPath>/StreamingAssets/ is missing,
  // empty or has no "files.txt"; -2 when the framework folder's "Glue/Source/Generate/" is
  // missing or empty (the framework folder is <dataPath>/MyPlugins/Tessel, which is
  // AppConst::FrameworkRoot() once AppConst is configured); else 0.
  static int CheckRuntimeFile(engine::Engine& engine);

  // Button binding: all bound clicks reach the script function Panel.OnButtonClick with the
  // button's identity number (the Button component's instance id).
  // Adds a click action; binding twice adds two. 0 (and an error line when `go` has no Button)
  // for a null object or one without a button.
  static int ButtonBindClick(engine::Engine& engine, engine::SceneObject* go);
  // Removes every click action; the identity number, or 0 as above.
  static int ButtonUnbindClick(engine::Engine& engine, engine::SceneObject* go);
  // The identity number ButtonBindClick returns for the button; 0 for null.
  static int GetButtonBindingID(const engine::Button* btn);
  // Removes every click action; does nothing (error line when `go` has no Button) as above.
  static void RemoveButtonListener(engine::Engine& engine, engine::SceneObject* go);

  // Calls `luaFunc` with the new value whenever the slider changes. Null or empty: nothing.
  static void AddSliderChangeCallBack(engine::Slider* slider, engine::ScriptFunction luaFunc);
  // Adds a listener calling `luaFunc` with the scroll position (a Vector2).
  static void AddScrollRectChangeCallBack(engine::ScrollRect* scrollRect,
                                          engine::ScriptFunction luaFunc);
  // Removes the listeners added for the same Lua function.
  static void RemoveScrollRectChangeCallBack(engine::ScrollRect* scrollRect,
                                             const engine::ScriptFunction& luaFunc);

  // Calls the script function `module`.`func` through the Lua manager; nullopt when there is no
  // Lua manager (or the call answers nothing).
  static std::optional<engine::ValueList> CallMethod(engine::Engine& engine,
                                                     std::string_view module, std::string_view func,
                                                     const engine::ValueList& args);

  // Adds `weightVal` to the sorting orders under `parent` (not `parent` itself), depth first:
  // canvases that override sorting, and the renderers of particle systems. The engine layer has
  // no skeletal-animation component, so only particle systems are visited besides canvases.
  static void SetSortingOrderRelative(engine::Transform* parent, int weightVal);

  // Whether the device can run the game; the startup stops when it cannot. Always true.
  static bool CheckEnvironment();

  // A sprite covering the whole texture, pivot at (0, 0), 100 pixels per unit, named after the
  // texture; null for a null texture.
  static std::shared_ptr<engine::Sprite> Texture2Sprite(
      const std::shared_ptr<engine::Texture>& texture);

  // File-system existence of a file.
  static bool IsFileExist(std::string_view path);
  // True for a rooted file-system path ("/..." here; a drive "X:/" or "X:\" or a leading '\'
  // too, as texts from other systems may carry them) or a packaged-content URL.
  static bool IsPathRooted(std::string_view path);
  // True when `path` begins with "jar:file:///".
  static bool IsPathRootedOnAndroidAssert(std::string_view path);

  // Writes `text` as the whole file, creating its folder first. Errors propagate (as
  // std::filesystem::filesystem_error or std::ios_base::failure) after the file is closed.
  static void WriteFileText(std::string_view path, std::string_view text);
  // Reads and deciphers (the engine's CryptUtil, byte form) an enciphered file; "" when it is
  // missing, empty or cannot be deciphered (a warning when reading fails with an exception).
  static std::string ReadCryptedFileText(engine::Engine& engine, std::string_view path);
  // Reads a path or URL at once through engine::WebRequest::ReadNow; nullopt (with a warning)
  // on error.
  static std::optional<std::vector<std::uint8_t>> ReadFromAndroidAssert(engine::Engine& engine,
                                                                        std::string_view path);

  // The root part of `path`: "/" for an absolute path, "X:/" or "X:\" for a drive path, "" for
  // a relative one.
  static std::string GetRootDirectory(std::string_view path);
  // Length of UTF-8 text in UTF-16 units (characters beyond the BMP count 2, each byte of a
  // malformed sequence counts 1); 0 for empty text (scripts' nil arrives as empty).
  static int GetStringLength(std::string_view text);

  // Developer settings files (desktop development; see the mapping above).
  static std::optional<std::string> ReadLocalSettingTXT(engine::Engine& engine);
  static void ModifyLocalSettingTXT(engine::Engine& engine, std::string_view machine_id);
  static std::optional<std::string> ReadLocalOpenId(engine::Engine& engine);
  static void ModifyLocalOpenId(engine::Engine& engine, std::string_view openid);

  // Server selection: the preference "GameNet".
  static void SetGameNet(engine::Engine& engine, std::string_view NetName);
  // "external" gives AppConst::HTTP_SERVER_IP_TEST, anything else the release server.
  static std::string GetGameNet(engine::Engine& engine);
  // True when AppConst::HTTP_SERVER_IP is not the release server.
  static bool GetDevMode(engine::Engine& engine);

  // Deletes `dst` if present, then moves `src` to `dst`. A failure is logged at error level and
  // leaves both files as they are at that point.
  static void ReplaceFile(engine::Engine& engine, std::string_view src, std::string_view dst);

  static bool StringStartsWith(std::string_view text, std::string_view value);
  static bool StringEndsWith(std::string_view text, std::string_view value);
  static bool StringContains(std::string_view text, std::string_view value);

  // Creates the folder that would contain `filePath` (nothing for a bare file name). Failures
  // are logged.
  static void MakeSureDirExist(engine::Engine& engine, std::string_view filePath);
  // The paths of the regular files directly in `directory`, sorted; empty when it does not
  // exist.
  static std::vector<std::string> GetAllFiles(std::string_view directory);

  // Sets `layer` on the object and, recursively, on its children, skipping every child named
  // `excludeChild` together with its subtree ("" excludes nothing).
  static void ChangeLayer(engine::Transform* transform, int layer, std::string_view excludeChild);
  static void ChangeWorldPosition(engine::SceneObject* go, float x, float y, float z);
  static void ChangeLocalPosition(engine::SceneObject* go, float x, float y, float z);

  // On Android and the iPhone: asks the engine's AdvertisingIdService and later calls `callback`
  // once with the identifier. Without the service, or on other platforms: calls it at once with
  // the device's unique identifier.
  static void RequestIDFA(engine::Engine& engine, engine::ScriptFunction callback);

  // Shell only: destroys every T of the object (at the end of the frame) and adds a new one.
  template <class T>
  static T* Add(engine::SceneObject* go) {
    if (go == nullptr) return nullptr;
    for (T* old : go->GetComponents<T>()) go->engine().Destroy(*old);
    return &go->AddComponent<T>();
  }
  // Shell only: the T of the descendant at path `subnode`, or null.
  template <class T>
  static T* Get(engine::SceneObject* go, std::string_view subnode) {
    engine::SceneObject* child = Child(go, subnode);
    return child != nullptr ? child->GetComponent<T>() : nullptr;
  }
};
