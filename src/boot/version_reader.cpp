#include "boot/version_reader.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/json_read.h"
#include "script/util.h"

#define ENGINE_LOG_DOMAIN "boot"

namespace {

// The text of "game.version"; "" when it is missing (a first installation) or unreadable.
std::string GameVersionText(engine::Engine& engine) {
  const GameVersionFile file = VersionReader::ReadGameVersionFile(engine);
  if (!file.exists) {
    ENGINE_LOG_INFO(engine.log(), "本地没有版本信息文件，为首次安装");
    return "";
  }
  return file.text.value_or("");
}

// A record name is a file name below its folder: no absolute path, no ".." step, no backslash
// and no control character, so that a caller cannot read files elsewhere through it.
bool IsPlainRecordName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  for (const char c : name) {
    // The cast matters where char is signed: UTF-8 bytes of 0x80 and above would be negative and
    // count as control characters.
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  // Checks the name segment by segment: "a/../b" gives "a", then "..", and is refused, while
  // "a..b" is one segment and passes. After the last segment, start becomes size + 1 and ends the
  // loop.
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string ReadRecord(engine::Engine& engine, const std::string& folder,
                       const std::string& jsonFilename) {
  if (!IsPlainRecordName(jsonFilename)) {
    ENGINE_LOG_WARNING(engine.log(), "refused the version record name '{}'", jsonFilename);
    return "";
  }
  return Util::ReadCryptedFileText(engine, folder + jsonFilename + ".txt");
}

}  // namespace

int VersionReader::Version(engine::Engine& engine) {
  if (version != initversion) return version;
  const std::string stored = GameVersionText(engine);
  if (stored == engine.application().version()) {
    version = ReadVersion(engine, ReadJsonFiletoStr(engine, kRecordName));
    if (version != initversion) return version;
  }
  version = ReadVersion(engine, ReadPackJsonFiletoStr(engine, kRecordName));
  return version;
}

int VersionReader::PackVersion(engine::Engine& engine) {
  return ReadVersion(engine, ReadPackJsonFiletoStr(engine, kRecordName));
}

int VersionReader::ReadVersion(engine::Engine& engine, const std::string& jsonstr) {
  ENGINE_LOG_INFO(engine.log(), "jsonstr==================={}", jsonstr);
  if (jsonstr.empty()) return initversion;
  engine::JsonReadError notJson;
  const std::optional<nlohmann::json> parsed = engine::ReadJson(jsonstr, notJson);
  if (!parsed || !parsed->is_object()) {
    throw VersionRecordError("the resource version record is not a JSON object");
  }
  const nlohmann::json& record = *parsed;
  const auto it = record.find("version");
  if (it == record.end() || !it->is_number_integer()) {
    throw VersionRecordError("the resource version record has no integer \"version\"");
  }
  const auto value = it->get<std::int64_t>();
  if (value < INT32_MIN || value > INT32_MAX) {
    throw VersionRecordError("the resource version record's \"version\" is out of range");
  }
  return static_cast<int>(value);
}

std::string VersionReader::ReadJsonFiletoStr(engine::Engine& engine,
                                             const std::string& jsonFilename) {
  return ReadRecord(engine, Util::DataPath(engine) + "lua/", jsonFilename);
}

std::string VersionReader::ReadPackJsonFiletoStr(engine::Engine& engine,
                                                 const std::string& jsonFilename) {
  return ReadRecord(engine, Util::AppContentPathURL(engine), jsonFilename);
}

GameVersionFile VersionReader::ReadGameVersionFile(engine::Engine& engine) {
  const std::filesystem::path file = Util::DataPath(engine) + kGameVersionFile;
  GameVersionFile result;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (error && error != std::errc::no_such_file_or_directory &&
      error != std::errc::not_a_directory) {
    result.exists = true;  // there, as far as can be told, but not to be looked at
    return result;
  }
  result.exists = std::filesystem::exists(status);
  if (!result.exists || !std::filesystem::is_regular_file(status)) return result;
  // A read error (EIO, or a folder slipped in after the check) throws out of the stream buffer
  // rather than setting a state bit.
  try {
    std::ifstream in(file, std::ios::binary);
    if (!in) return result;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.bad()) result.text = std::move(text);
  } catch (const std::exception&) {
  }
  return result;
}
