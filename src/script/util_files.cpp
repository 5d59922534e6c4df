#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "common/app_const.h"
#include "diagnostics/crypt_util.h"
#include "platform/core/utf8.h"
#include "platform/net/web_request.h"
#include "script/lua_loader.h"
#include "script/lua_manager.h"
#include "script/util.h"
#include "script/util_internal.h"

#define ENGINE_LOG_DOMAIN "script"

namespace fs = std::filesystem;

namespace {

// Bytes read as UTF-8: well-formed text comes out unchanged, a malformed sequence as U+FFFD.
std::string DecodeUtf8(const std::vector<std::uint8_t>& bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string out;
  out.reserve(raw.size());
  std::size_t pos = 0;
  while (pos < raw.size()) engine::utf8::Append(out, engine::utf8::Next(raw, pos));
  return out;
}

// Whether the bytes are UTF-8 with no malformed, overlong or surrogate sequence.
bool IsWellFormedUtf8(const std::vector<std::uint8_t>& bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const std::uint8_t b = bytes[i];
    std::size_t extra = 0;
    std::uint32_t min = 0;
    std::uint32_t cp = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, cp = b & 0x07;
    } else {
      return false;
    }
    if (i + extra >= n) return false;  // cut off at the end
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (bytes[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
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

}  // namespace

std::string Util::GetFileText(engine::Engine& engine, std::string_view filename) {
  std::optional<std::vector<std::uint8_t>> bytes;
  if (IsRegularFile(filename)) {
    bytes = ReadAllBytes(fs::path(filename));
  } else if (LuaManager* lua = util_detail::FindLuaManager(engine);
             lua != nullptr && lua->loader()) {
    bytes = lua->loader()->ReadFile(filename);
  }
  return bytes ? DecodeUtf8(*bytes) : std::string();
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
    const CryptUtil& cipher = engine.Service<CryptUtil>();
    const auto plain = cipher.Decrypt(&*bytes);
    if (!plain || plain->empty()) return "";
    // A wrong key gives bad padding nearly always; when the padding happens to fit, the text is
    // noise, which well-formed UTF-8 tells apart.
    if (!IsWellFormedUtf8(*plain)) {
      cipher.ReportUndecipherableText();
      return "";
    }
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
