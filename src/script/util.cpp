#include "script/util.h"

#include <nettle/md5.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <unordered_map>

#include "boot/app_const.h"
#include "diagnostics/crypt_util.h"
#include "platform/core/prefs.h"
#include "platform/core/text_format.h"
#include "platform/framework/manager_registry.h"
#include "platform/net/web_request.h"
#include "platform/render/animator.h"
#include "platform/render/particle_system.h"
#include "platform/render/renderer.h"
#include "platform/render/sprite.h"
#include "platform/render/texture.h"
#include "platform/script/script_error.h"
#include "platform/sdk/advertising_id_service.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/slider.h"
#include "platform/ui/utf8.h"
#include "script/lua_loader.h"
#include "script/lua_manager.h"

#define ENGINE_LOG_DOMAIN "script"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLuaManagerName = "LuaManager";
constexpr std::string_view kGameNetKey = "GameNet";

// The scroll-rect listeners added for Lua functions, so that they can be removed by function.
// One per engine, reached as engine.Service<ScrollListeners>().
class ScrollListeners {
 public:
  struct Entry {
    engine::ScriptFunction function;
    engine::Event<engine::Vector2>::ListenerId id;
  };
  std::unordered_map<int, std::vector<Entry>> byScrollRect;  // component instance id -> entries
};

std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string LowerAppName() {
  return LowerCase(AppConst::AppName);
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Bytes read as UTF-8: well-formed text comes out unchanged, a malformed sequence as U+FFFD.
std::string DecodeUtf8(const std::vector<std::uint8_t>& bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string out;
  out.reserve(raw.size());
  std::size_t pos = 0;
  while (pos < raw.size()) AppendUtf8(out, engine::utf8::Next(raw, pos));
  return out;
}

std::optional<std::vector<std::uint8_t>> ReadAllBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool IsRegularFile(std::string_view path) {
  std::error_code error;
  return !path.empty() && fs::is_regular_file(fs::path(path), error);
}

std::string Hex(const std::uint8_t* digest, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[digest[i] >> 4];
    out += kDigits[digest[i] & 0x0F];
  }
  return out;
}

LuaManager* FindLuaManager(engine::Engine& engine) {
  return engine.Service<engine::ManagerRegistry>().GetManager<LuaManager>(kLuaManagerName);
}

engine::Button* ButtonOf(engine::Engine& engine, engine::SceneObject* go, const char* error) {
  if (go == nullptr) return nullptr;
  auto* button = go->GetComponent<engine::Button>();
  if (button == nullptr) ENGINE_LOG_ERROR(engine.log(), "{}", error);
  return button;
}

// The developer settings files of the desktop development layout, under the user data root.
fs::path DeveloperFile(engine::Engine& engine, std::string_view name) {
  return fs::path(engine.application().userDataRoot()) / name;
}

std::optional<std::string> ReadDeveloperFile(engine::Engine& engine, std::string_view name,
                                             const char* missingError) {
  const fs::path file = DeveloperFile(engine, name);
  if (!IsRegularFile(file.string())) {
    ENGINE_LOG_ERROR(engine.log(), "{}", missingError);
    return std::nullopt;
  }
  auto bytes = ReadAllBytes(file);
  if (!bytes) {
    ENGINE_LOG_ERROR(engine.log(), "cannot read {}", file.string());
    return std::nullopt;
  }
  return DecodeUtf8(*bytes);
}

bool WriteDeveloperFile(engine::Engine& engine, std::string_view name, const char* member,
                        std::string_view id) {
  const fs::path file = DeveloperFile(engine, name);
  nlohmann::json object = nlohmann::json::object();
  object[member] = std::string(id);
  try {
    Util::WriteFileText(file.string(),
                        object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return true;
  } catch (const std::exception& e) {
    ENGINE_LOG_ERROR(engine.log(), "cannot write {}: {}", file.string(), e.what());
    return false;
  }
}

// Conversion of a script value to a whole number, ties to even; saturating.
template <class T>
T WholeOf(const engine::Value& o) {
  constexpr auto lo = std::numeric_limits<T>::min();
  constexpr auto hi = std::numeric_limits<T>::max();
  auto fromDouble = [&](double d) -> T {
    if (std::isnan(d)) return 0;
    const double r = std::nearbyint(d);
    if (r <= static_cast<double>(lo)) return lo;
    if (r >= static_cast<double>(hi)) return hi;
    return static_cast<T>(r);
  };
  if (const auto* i = o.get_if<std::int64_t>()) {
    return static_cast<T>(std::clamp<std::int64_t>(*i, lo, hi));
  }
  if (const auto* d = o.get_if<double>()) return fromDouble(*d);
  if (const auto* b = o.get_if<bool>()) return *b ? 1 : 0;
  if (const auto* s = o.get_if<std::string>()) {
    std::string_view text = *s;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
      text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
      text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
      negative = text.front() == '-';
      text.remove_prefix(1);
    }
    if (text.empty()) return 0;
    std::int64_t value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return 0;
      if (value > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) {
        return negative ? lo : hi;
      }
      value = value * 10 + (c - '0');
    }
    return static_cast<T>(std::clamp<std::int64_t>(negative ? -value : value, lo, hi));
  }
  return 0;
}

void ChangeLayerOf(engine::Transform& transform, int layer, std::string_view excludeChild) {
  transform.sceneObject().SetLayer(layer);
  for (int i = 0; i < transform.childCount(); ++i) {
    engine::Transform* child = transform.GetChild(i);
    if (!excludeChild.empty() && child->sceneObject().name() == excludeChild) continue;
    ChangeLayerOf(*child, layer, excludeChild);
  }
}

}  // namespace

std::string Util::DataPath(engine::Engine& engine) {
  const engine::Application& app = engine.application();
  if (app.isMobilePlatform()) return app.persistentDataPath() + "/" + LowerAppName() + "/";
  if (AppConst::DebugMode(engine)) return app.dataPath() + "/StreamingAssets/";
  return app.userDataRoot() + "/" + LowerAppName() + "/";
}

std::string Util::DataPathURL(engine::Engine& engine) {
  std::string path = DataPath(engine);
  std::replace(path.begin(), path.end(), '\\', '/');
  // The literal form scripts concatenate and compare: a rooted path gives "file:////..." (the
  // web request reads that form).
  return "file:///" + path;
}

std::string Util::AppContentPathURL(engine::Engine& engine) {
  const engine::Application& app = engine.application();
  switch (app.platform()) {
    case engine::Platform::Android:
      return "jar:file://" + app.dataPath() + "!/assets/";
    case engine::Platform::IPhone:
      return app.dataPath() + "/Raw/";
    default:
      return app.dataPath() + "/StreamingAssets/";
  }
}

bool Util::NetAvailable(engine::Engine& engine) {
  return engine.application().internetReachability() != engine::Reachability::None;
}

bool Util::IsWifi(engine::Engine& engine) {
  return engine.application().internetReachability() == engine::Reachability::LocalNetwork;
}

float Util::GetClipLength(const engine::Animator* animator, std::string_view clip) {
  if (animator == nullptr) return 0.0f;
  const float length = animator->GetClipLength(clip);
  return length < 0.0f ? 0.0f : length;
}

int Util::Int(const engine::Value& o) {
  return WholeOf<int>(o);
}

std::int64_t Util::Long(const engine::Value& o) {
  return WholeOf<std::int64_t>(o);
}

float Util::Float(const engine::Value& o) {
  double value = 0.0;
  if (const auto* d = o.get_if<double>()) {
    value = *d;
  } else if (const auto* s = o.get_if<std::string>()) {
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(s->c_str(), &end);
    value = (end != s->c_str() && *end == '\0' && errno == 0) ? parsed : 0.0;
  } else {
    value = static_cast<double>(WholeOf<std::int64_t>(o));
  }
  if (!std::isfinite(value)) return static_cast<float>(value);
  return static_cast<float>(std::nearbyint(value * 100.0) / 100.0);
}

int Util::Random(engine::Engine& engine, int min, int max) {
  if (max <= min) return min;
  std::uniform_int_distribution<int> pick(min, max - 1);
  return pick(engine.Service<UtilRandom>().generator());
}

float Util::Random(engine::Engine& engine, float min, float max) {
  if (min > max) std::swap(min, max);
  if (!(min < max)) return min;  // equal bounds, or NaN
  std::uniform_real_distribution<float> pick(min, max);
  return std::min(pick(engine.Service<UtilRandom>().generator()), max);
}

std::string Util::Uid(std::string_view uid) {
  const auto last = uid.rfind('_');
  return std::string(last == std::string_view::npos ? uid : uid.substr(last + 1));
}

std::int64_t Util::GetTime() {
  return GetTime(std::chrono::system_clock::now());
}

std::int64_t Util::GetTime(std::chrono::system_clock::time_point now) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

double Util::NowMillisecond() {
  return NowMillisecond(std::chrono::system_clock::now());
}

double Util::NowMillisecond(std::chrono::system_clock::time_point now) {
  return static_cast<double>(engine::LocalDateTime(now).CivilMilliseconds());
}

std::string Util::UnixTimeToDate(std::int64_t unixTime, std::string_view formatDateStr) {
  constexpr std::int64_t kTicksPerSecond = 10'000'000;
  if (unixTime > std::numeric_limits<std::int64_t>::max() / kTicksPerSecond ||
      unixTime < std::numeric_limits<std::int64_t>::min() / kTicksPerSecond) {
    return "";
  }
  const engine::DateTime epoch = engine::LocalDateTime(std::chrono::system_clock::time_point{});
  const engine::DateTime at =
      engine::DateTime::FromCivilMilliseconds(epoch.CivilMilliseconds() + unixTime * 1000);
  if (!at.valid()) return "";
  return engine::FormatDateTime(at, formatDateStr);
}

std::string Util::FormatDateToMail(std::string_view date) {
  return FormatDateToMail(date, std::chrono::system_clock::now());
}

std::string Util::FormatDateToMail(std::string_view date,
                                   std::chrono::system_clock::time_point now) {
  const auto parsed = engine::ParseDateTime(date);
  if (!parsed) return "";
  const std::int64_t days = engine::LocalDateTime(now).DayNumber() - parsed->DayNumber();
  if (days != 0 && days < 30) return std::to_string(days) + "天前";
  if (days >= 30) return std::to_string(days / 30) + "月前";
  return engine::FormatDateTime(*parsed, "HH:mm");
}

engine::SceneObject* Util::Child(engine::SceneObject* go, std::string_view subnode) {
  if (go == nullptr) return nullptr;
  engine::Transform* found = go->transform().Find(subnode);
  return found != nullptr ? &found->sceneObject() : nullptr;
}

engine::SceneObject* Util::Peer(engine::SceneObject* go, std::string_view subnode) {
  if (go == nullptr || go->transform().parent() == nullptr) return nullptr;
  return Child(&go->transform().parent()->sceneObject(), subnode);
}

std::string Util::md5(std::string_view source) {
  md5_ctx context;
  md5_init(&context);
  md5_update(&context, source.size(), reinterpret_cast<const std::uint8_t*>(source.data()));
  std::uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&context, MD5_DIGEST_SIZE, digest);
  std::string hex = Hex(digest, MD5_DIGEST_SIZE);
  if (hex.size() < 32) hex.insert(0, 32 - hex.size(), '0');
  return hex;
}

std::string Util::md5file(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw engine::ScriptError("md5file() fail, error:cannot open " + file + ": " +
                              std::strerror(errno));
  }
  md5_ctx context;
  md5_init(&context);
  char buffer[64 * 1024];
  while (in) {
    in.read(buffer, sizeof buffer);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > 0) md5_update(&context, got, reinterpret_cast<const std::uint8_t*>(buffer));
  }
  if (in.bad()) throw engine::ScriptError("md5file() fail, error:cannot read " + file);
  std::uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&context, MD5_DIGEST_SIZE, digest);
  return Hex(digest, MD5_DIGEST_SIZE);
}

void Util::ClearChild(engine::Engine& engine, engine::SceneObject* go) {
  if (go == nullptr) return;
  engine::Transform& transform = go->transform();
  for (int i = transform.childCount() - 1; i >= 0; --i) {
    engine.Destroy(transform.GetChild(i)->sceneObject());
  }
}

void Util::ClearMemory(engine::Engine& engine) {
  if (LuaManager* lua = FindLuaManager(engine)) lua->LuaGC();
}

std::string Util::GetFilePrefix(engine::Engine& engine) {
  return engine.application().platform() == engine::Platform::Android ? "file:///" : "file://";
}

std::string Util::GetFileText(engine::Engine& engine, std::string_view filename) {
  std::optional<std::vector<std::uint8_t>> bytes;
  if (IsRegularFile(filename)) {
    bytes = ReadAllBytes(fs::path(filename));
  } else if (LuaManager* lua = FindLuaManager(engine); lua != nullptr && lua->loader()) {
    bytes = lua->loader()->ReadFile(filename);
  }
  return bytes ? DecodeUtf8(*bytes) : std::string();
}

void Util::Shock(engine::Engine& engine) {
  ENGINE_LOG_INFO(engine.log(), "Util.Shock: no vibration on this device");
}

void Util::Log(engine::Engine& engine, std::string_view str) {
  ENGINE_LOG_INFO(engine.log(), "{}", str);
}

void Util::LogWarning(engine::Engine& engine, std::string_view str) {
  ENGINE_LOG_WARNING(engine.log(), "{}", str);
}

void Util::LogError(engine::Engine& engine, std::string_view str) {
  ENGINE_LOG_ERROR(engine.log(), "{}", str);
}

void Util::CrashTest() {
  throw engine::ScriptError("null reference: CrashTest used an object that does not exist");
}

void Util::QuitApplication(engine::Engine& engine) {
  ENGINE_LOG_ERROR(engine.log(), "退出游戏");
  engine.application().Quit();
}

int Util::CheckRuntimeFile(engine::Engine& engine) {
  const engine::Application& app = engine.application();
  if (!app.isEditor()) return 0;
  std::error_code error;
  const fs::path content = fs::path(app.dataPath()) / "StreamingAssets";
  if (!fs::is_directory(content, error) || fs::is_empty(content, error) ||
      !fs::exists(content / "files.txt", error)) {
    return -1;
  }
  const fs::path generated = fs::path(app.dataPath()) / AppConst::AppName / "Glue/Source/Generate";
  if (!fs::is_directory(generated, error) || fs::is_empty(generated, error)) return -2;
  return 0;
}

int Util::ButtonBindClick(engine::Engine& engine, engine::SceneObject* go) {
  engine::Button* button =
      ButtonOf(engine, go, "Util.ButtonBindClick: SceneObject is not a button");
  if (button == nullptr) return 0;
  const int id = GetButtonBindingID(button);
  button->onClick.AddListener(
      [&engine, id] { CallMethod(engine, "Panel", "OnButtonClick", {engine::Value(id)}); });
  return id;
}

int Util::ButtonUnbindClick(engine::Engine& engine, engine::SceneObject* go) {
  engine::Button* button =
      ButtonOf(engine, go, "Util.ButtonUnbindClick: SceneObject is not a button");
  if (button == nullptr) return 0;
  button->onClick.RemoveAllListeners();
  return GetButtonBindingID(button);
}

int Util::GetButtonBindingID(const engine::Button* btn) {
  return btn != nullptr ? btn->instanceId() : 0;
}

void Util::RemoveButtonListener(engine::Engine& engine, engine::SceneObject* go) {
  engine::Button* button =
      ButtonOf(engine, go, "Util.RemoveButtonListener: SceneObject is not a button");
  if (button != nullptr) button->onClick.RemoveAllListeners();
}

void Util::AddSliderChangeCallBack(engine::Slider* slider, engine::ScriptFunction luaFunc) {
  if (slider == nullptr || !luaFunc.ref()) return;
  slider->onValueChanged.AddListener(
      [luaFunc = std::move(luaFunc)](float value) { luaFunc.Call({engine::Value(value)}); });
}

void Util::AddScrollRectChangeCallBack(engine::ScrollRect* scrollRect,
                                       engine::ScriptFunction luaFunc) {
  if (scrollRect == nullptr || !luaFunc.ref()) return;
  engine::Engine& engine = scrollRect->engine();
  auto& listeners = engine.Service<ScrollListeners>().byScrollRect;
  // Forget the entries of scroll rects that are gone.
  for (auto it = listeners.begin(); it != listeners.end();) {
    it = engine.ComponentById(it->first) == nullptr ? listeners.erase(it) : std::next(it);
  }
  const auto id = scrollRect->onValueChanged.AddListener(
      [luaFunc](engine::Vector2 position) { luaFunc.Call({engine::Value(position)}); });
  listeners[scrollRect->instanceId()].push_back({std::move(luaFunc), id});
}

void Util::RemoveScrollRectChangeCallBack(engine::ScrollRect* scrollRect,
                                          const engine::ScriptFunction& luaFunc) {
  if (scrollRect == nullptr) return;
  auto& listeners = scrollRect->engine().Service<ScrollListeners>().byScrollRect;
  const auto found = listeners.find(scrollRect->instanceId());
  if (found == listeners.end()) return;
  auto& entries = found->second;
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->function.SameFunction(luaFunc)) {
      scrollRect->onValueChanged.RemoveListener(it->id);
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
  if (entries.empty()) listeners.erase(found);
}

std::optional<engine::ValueList> Util::CallMethod(engine::Engine& engine, std::string_view module,
                                                  std::string_view func,
                                                  const engine::ValueList& args) {
  LuaManager* lua = FindLuaManager(engine);
  if (lua == nullptr) return std::nullopt;
  return lua->CallFunction(std::string(module) + "." + std::string(func), args);
}

void Util::SetSortingOrderRelative(engine::Transform* parent, int weightVal) {
  if (parent == nullptr) return;
  for (int i = 0; i < parent->childCount(); ++i) {
    engine::Transform* child = parent->GetChild(i);
    if (child->childCount() > 0) SetSortingOrderRelative(child, weightVal);
    engine::SceneObject& object = child->sceneObject();
    if (auto* canvas = object.GetComponent<engine::Canvas>()) {
      if (canvas->overrideSorting) canvas->sortingOrder += weightVal;
    } else if (object.GetComponent<engine::ParticleSystem>() != nullptr) {
      if (auto* renderer = object.GetComponent<engine::Renderer>()) {
        renderer->sortingOrder += weightVal;
      }
    }
  }
}

bool Util::CheckEnvironment() {
  return true;
}

std::shared_ptr<engine::Sprite> Util::Texture2Sprite(
    const std::shared_ptr<engine::Texture>& texture) {
  if (!texture) return nullptr;
  auto sprite = std::make_shared<engine::Sprite>();
  const auto width = static_cast<float>(texture->width);
  const auto height = static_cast<float>(texture->height);
  sprite->SetName(texture->name());
  sprite->textureSize = engine::Vector2(width, height);
  sprite->rect = engine::Rect(0.0f, 0.0f, width, height);
  sprite->pivot = engine::Vector2(0.0f, 0.0f);
  return sprite;
}

bool Util::IsFileExist(std::string_view path) {
  return IsRegularFile(path);
}

bool Util::IsPathRooted(std::string_view path) {
  if (IsPathRootedOnAndroidAssert(path)) return true;
  if (path.empty()) return false;
  if (path.front() == '/' || path.front() == '\\') return true;
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

bool Util::IsPathRootedOnAndroidAssert(std::string_view path) {
  return path.starts_with("jar:file:///");
}

void Util::WriteFileText(std::string_view path, std::string_view text) {
  const fs::path file(path);
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out;
  out.exceptions(std::ios::failbit | std::ios::badbit);
  out.open(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
}

std::string Util::ReadCryptedFileText(engine::Engine& engine, std::string_view path) {
  try {
    std::optional<std::vector<std::uint8_t>> bytes;
    if (IsPathRootedOnAndroidAssert(path)) {
      // A file-system check: it cannot see inside the application package.
      if (engine::WebRequest::Exists(path)) bytes = ReadFromAndroidAssert(engine, path);
    } else if (IsRegularFile(path)) {
      bytes = ReadAllBytes(fs::path(path));
    }
    if (!bytes || bytes->empty()) return "";
    const auto plain = CryptUtil::Decrypt(&*bytes);
    if (!plain || plain->empty()) return "";
    return DecodeUtf8(*plain);
  } catch (const std::exception& e) {
    ENGINE_LOG_WARNING(engine.log(), "{}", e.what());
    return "";
  }
}

std::optional<std::vector<std::uint8_t>> Util::ReadFromAndroidAssert(engine::Engine& engine,
                                                                     std::string_view path) {
  engine::WebResult result = engine::WebRequest::ReadNow(path);
  if (!result.ok) {
    ENGINE_LOG_WARNING(engine.log(), "{}", result.error);
    return std::nullopt;
  }
  return std::move(result.bytes);
}

std::string Util::GetRootDirectory(std::string_view path) {
  if (path.empty()) return "";
  if (path.front() == '/' || path.front() == '\\') return std::string(1, path.front());
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    if (path.size() >= 3 && (path[2] == '/' || path[2] == '\\')) {
      return std::string(path.substr(0, 3));
    }
    return std::string(path.substr(0, 2));
  }
  return "";
}

int Util::GetStringLength(std::string_view text) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) units += engine::utf8::Next(text, pos) >= 0x10000 ? 2 : 1;
  return static_cast<int>(std::min<std::size_t>(units, std::numeric_limits<int>::max()));
}

std::optional<std::string> Util::ReadLocalSettingTXT(engine::Engine& engine) {
  return ReadDeveloperFile(engine, "slot.txt", "D盘slot.txt不存在，使用默认值10007");
}

void Util::ModifyLocalSettingTXT(engine::Engine& engine, std::string_view machine_id) {
  if (WriteDeveloperFile(engine, "slot.txt", "machine_id", machine_id)) {
    ENGINE_LOG_INFO(engine.log(), "下次将从 {} 机台启动", machine_id);
  }
}

std::optional<std::string> Util::ReadLocalOpenId(engine::Engine& engine) {
  return ReadDeveloperFile(engine, "openid.txt", "D盘openid.txt不存在");
}

void Util::ModifyLocalOpenId(engine::Engine& engine, std::string_view openid) {
  if (WriteDeveloperFile(engine, "openid.txt", "open_id", openid)) {
    ENGINE_LOG_INFO(engine.log(), "设置默认账号为 {}", openid);
  }
}

void Util::SetGameNet(engine::Engine& engine, std::string_view NetName) {
  engine.prefs().SetString(kGameNetKey, NetName);
}

std::string Util::GetGameNet(engine::Engine& engine) {
  const std::string net = engine.prefs().GetString(kGameNetKey, "production");
  if (net == "external") return AppConst::HTTP_SERVER_IP_TEST(engine);
  return AppConst::HTTP_SERVER_IP_RELEASE(engine);
}

bool Util::GetDevMode(engine::Engine& engine) {
  return AppConst::HTTP_SERVER_IP != AppConst::HTTP_SERVER_IP_RELEASE(engine);
}

void Util::ReplaceFile(engine::Engine& engine, std::string_view src, std::string_view dst) {
  const fs::path from(src);
  const fs::path to(dst);
  std::error_code error;
  if (fs::exists(to, error)) {
    if (!fs::remove(to, error) && error) {
      ENGINE_LOG_ERROR(engine.log(), "ReplaceFile: cannot delete {}: {}", to.string(),
                       error.message());
      return;
    }
  }
  fs::rename(from, to, error);
  if (error == std::errc::cross_device_link) {
    // Another file system: copy, then remove the source.
    error.clear();
    if (fs::copy_file(from, to, error)) fs::remove(from, error);
  }
  if (error) {
    ENGINE_LOG_ERROR(engine.log(), "ReplaceFile: cannot move {} to {}: {}", from.string(),
                     to.string(), error.message());
  }
}

bool Util::StringStartsWith(std::string_view text, std::string_view value) {
  return text.starts_with(value);
}

bool Util::StringEndsWith(std::string_view text, std::string_view value) {
  return text.ends_with(value);
}

bool Util::StringContains(std::string_view text, std::string_view value) {
  return text.find(value) != std::string_view::npos;
}

void Util::MakeSureDirExist(engine::Engine& engine, std::string_view filePath) {
  const fs::path folder = fs::path(filePath).parent_path();
  if (folder.empty()) return;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    ENGINE_LOG_ERROR(engine.log(), "MakeSureDirExist: cannot create {}: {}", folder.string(),
                     error.message());
  }
}

std::vector<std::string> Util::GetAllFiles(std::string_view directory) {
  std::vector<std::string> files;
  std::error_code error;
  const fs::path folder(directory);
  if (directory.empty() || !fs::is_directory(folder, error)) return files;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError)) files.push_back((folder / it->path().filename()).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void Util::ChangeLayer(engine::Transform* transform, int layer, std::string_view excludeChild) {
  if (transform != nullptr) ChangeLayerOf(*transform, layer, excludeChild);
}

void Util::ChangeWorldPosition(engine::SceneObject* go, float x, float y, float z) {
  if (go != nullptr) go->transform().SetPosition(engine::Vector3(x, y, z));
}

void Util::ChangeLocalPosition(engine::SceneObject* go, float x, float y, float z) {
  if (go != nullptr) go->transform().SetLocalPosition(engine::Vector3(x, y, z));
}

void Util::RequestIDFA(engine::Engine& engine, engine::ScriptFunction callback) {
  if (engine.application().isMobilePlatform()) {
    if (auto* service = engine.FindService<engine::AdvertisingIdService>()) {
      service->RequestAdvertisingId([callback](const engine::AdvertisingIdAnswer& answer) mutable {
        callback.CallOnce({engine::Value(answer.identifier)});
      });
      return;
    }
  }
  callback.CallOnce({engine::Value(engine.application().deviceUniqueIdentifier())});
}
