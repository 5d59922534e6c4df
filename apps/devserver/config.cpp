#include "apps/devserver/config.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace devserver {
namespace {

using nlohmann::json;

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw ConfigError(where.empty() ? what : where + ": " + what);
}

// The pointer refers into the given object and must not outlive it. A key set to null is still
// found, so the getters report it as a wrong type instead of using the fallback.
const json* Member(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string GetString(const json& object, const char* key, const std::string& where,
                      std::string fallback) {
  const json* value = Member(object, key);
  if (value == nullptr) return fallback;
  if (!value->is_string()) Fail(where + key, "expected a string");
  return value->get<std::string>();
}

bool GetBool(const json& object, const char* key, const std::string& where, bool fallback) {
  const json* value = Member(object, key);
  if (value == nullptr) return fallback;
  if (!value->is_boolean()) Fail(where + key, "expected true or false");
  return value->get<bool>();
}

// Both bounds are inclusive. A number written with a fraction, such as 5.0, is stored as floating
// point and refused.
long long GetInteger(const json& object, const char* key, const std::string& where,
                     long long fallback, long long min, long long max) {
  const json* value = Member(object, key);
  if (value == nullptr) return fallback;
  if (!value->is_number_integer()) Fail(where + key, "expected an integer");
  // An unsigned value above the long long range, such as 18446744073709551615, turns negative here
  // (-1); the range test still refuses it because callers pass a min of 0 or more.
  const long long number = value->get<long long>();
  if (number < min || number > max) {
    Fail(where + key, "must be between " + std::to_string(min) + " and " + std::to_string(max));
  }
  return number;
}

void RejectUnknownKeys(const json& object, std::initializer_list<const char*> known,
                       const std::string& where) {
  for (const auto& [key, value] : object.items()) {
    bool found = false;
    for (const char* name : known) found = found || key == name;
    if (!found) Fail(where + key, "unknown key");
  }
}

// The fallback goes through the same check, so a default must be a dotted version too.
std::string CheckedVersion(const json& object, const char* key, const std::string& where,
                           std::string fallback) {
  std::string version = GetString(object, key, where, std::move(fallback));
  if (!IsDottedVersion(version)) Fail(where + key, "expected a version like \"1.2.3\"");
  return version;
}

Versions ParseVersions(const json& object) {
  const std::string where = "versions.";
  if (!object.is_object()) Fail("versions", "expected an object");
  RejectUnknownKeys(
      object, {"appId", "newestBigVersion", "bigVersionCompatible", "forceUpdate", "resources"},
      where);
  // The default-constructed struct supplies the fallbacks, so the defaults are defined only in
  // Versions itself.
  Versions versions;
  versions.appId = GetString(object, "appId", where, versions.appId);
  versions.newestBigVersion =
      CheckedVersion(object, "newestBigVersion", where, versions.newestBigVersion);
  versions.bigVersionCompatible =
      CheckedVersion(object, "bigVersionCompatible", where, versions.bigVersionCompatible);
  versions.forceUpdate = GetBool(object, "forceUpdate", where, versions.forceUpdate);
  if (const json* resources = Member(object, "resources")) {
    if (!resources->is_array()) Fail(where + "resources", "expected an array");
    for (std::size_t i = 0; i < resources->size(); ++i) {
      const json& item = (*resources)[i];
      const std::string at = where + "resources[" + std::to_string(i) + "]";
      if (!item.is_object()) Fail(at, "expected an object");
      RejectUnknownKeys(item, {"version", "package"}, at + ".");
      // Both keys are required, and presence is tested first because the getters below would turn
      // an absent key into 0 or an empty string.
      if (Member(item, "version") == nullptr) Fail(at + ".version", "missing");
      if (Member(item, "package") == nullptr) Fail(at + ".package", "missing");
      Resource resource;
      resource.version =
          static_cast<int>(GetInteger(item, "version", at + ".", 0, 0, 1'000'000'000));
      resource.package = GetString(item, "package", at + ".", "");
      if (resource.package.empty() || resource.package.front() == '/') {
        Fail(at + ".package", "expected a relative path under the static root");
      }
      versions.resources.push_back(std::move(resource));
    }
  }
  return versions;
}

// `where` names the rule ("faults[0]"), `keys` goes before each key named in a message
// ("faults[0]." in a file, nothing for a --fault argument, whose message names it whole).
Fault ParseFault(const json& object, const std::string& where, const std::string& keys) {
  if (!object.is_object()) Fail(where, "expected an object");
  RejectUnknownKeys(
      object,
      {"path", "delayMs", "failFirst", "status", "dropAfterBytes", "ignoreRange", "versionAnswer"},
      keys);
  Fault fault;
  fault.path = GetString(object, "path", keys, "");
  if (fault.path.empty()) Fail(keys + "path", "missing: give the path pattern it applies to");
  fault.delayMs = static_cast<int>(GetInteger(object, "delayMs", keys, 0, 0, 600'000));
  fault.failFirst = static_cast<int>(GetInteger(object, "failFirst", keys, 0, 0, 1'000'000));
  fault.status = static_cast<int>(GetInteger(object, "status", keys, 503, 400, 599));
  if (Member(object, "dropAfterBytes") != nullptr) {
    fault.dropAfterBytes = GetInteger(object, "dropAfterBytes", keys, 0, 0, 1LL << 40);
  }
  fault.ignoreRange = GetBool(object, "ignoreRange", keys, false);
  const std::string answer = GetString(object, "versionAnswer", keys, "");
  if (answer == "empty") {
    fault.versionAnswer = VersionAnswer::kEmpty;
  } else if (answer == "notJson") {
    fault.versionAnswer = VersionAnswer::kNotJson;
  } else if (!answer.empty()) {
    Fail(keys + "versionAnswer", "expected \"empty\" or \"notJson\"");
  }
  return fault;
}

}  // namespace

// digitSeen tells whether the current field has a digit yet. A dot needs one before it and the end
// needs one too, so "1.2" and "7" pass while ".1", "1..2" and "1." fail.
bool IsDottedVersion(std::string_view version) {
  if (version.empty()) return false;
  bool digitSeen = false;
  for (const char c : version) {
    if (c >= '0' && c <= '9') {
      digitSeen = true;
    } else if (c == '.' && digitSeen) {
      digitSeen = false;
    } else {
      return false;
    }
  }
  return digitSeen;
}

// Fields are compared as numbers from left to right until one pair differs. A string that runs out
// yields 0 for its remaining fields, so "1.2" equals "1.2.0".
int CompareVersions(std::string_view a, std::string_view b) {
  while (!a.empty() || !b.empty()) {
    auto take = [](std::string_view& s) {
      const std::size_t dot = s.find('.');
      const std::string_view field = s.substr(0, dot);
      s = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
      unsigned long long number = 0;
      std::from_chars(field.data(), field.data() + field.size(), number);
      return number;
    };
    const unsigned long long left = take(a);
    const unsigned long long right = take(b);
    if (left != right) return left < right ? -1 : 1;
  }
  return 0;
}

std::string NormaliseBase(std::string_view base) {
  if (base.empty() || base.front() != '/') Fail("base", "must start with '/'");
  for (const char c : base) {
    // The cast makes bytes from 0x80 up compare as large values, so UTF-8 letters pass; as a
    // signed char they would be negative and fall under 0x21 with the control characters and the
    // space.
    if (c == '\\' || c == '?' || c == '#' || c == '%' || static_cast<unsigned char>(c) < 0x21) {
      Fail("base", "may hold only plain path characters");
    }
  }
  std::string result(base);
  // The final slash makes the prefix end on a whole segment: "/game" becomes "/game/", which
  // "/games/x" does not start with. A second pass changes nothing.
  if (result.back() != '/') result.push_back('/');
  return result;
}

Config ParseConfig(std::string_view text, const std::string& baseDir) {
  const json document = json::parse(text, nullptr, false);
  if (document.is_discarded()) Fail("", "the config is not valid JSON");
  if (!document.is_object()) Fail("", "the config must be a JSON object");
  RejectUnknownKeys(document, {"base", "root", "store", "versions", "answer", "faults", "services"},
                    "");

  Config config;
  config.base = NormaliseBase(GetString(document, "base", "", "/"));
  const std::string root = GetString(document, "root", "", "");
  if (!root.empty()) {
    const std::filesystem::path path(root);
    config.root = path.is_absolute() ? root : (std::filesystem::path(baseDir) / path).string();
  }
  if (const json* store = Member(document, "store")) {
    if (!store->is_object()) Fail("store", "expected an object");
    RejectUnknownKeys(*store, {"url"}, "store.");
    config.storeUrl = GetString(*store, "url", "store.", "");
    if (!config.storeUrl.empty() && config.storeUrl.rfind("http://", 0) != 0 &&
        config.storeUrl.rfind("https://", 0) != 0) {
      Fail("store.url", "expected an http:// or https:// URL");
    }
  }
  if (const json* versions = Member(document, "versions"))
    config.versions = ParseVersions(*versions);
  if (const json* answer = Member(document, "answer"); answer != nullptr && !answer->is_null()) {
    if (!answer->is_object()) Fail("answer", "expected a JSON object or null");
    config.answer = *answer;
  }
  if (const json* services = Member(document, "services")) {
    if (!services->is_object()) Fail("services", "expected an object");
    RejectUnknownKeys(*services, {"receiptKey", "analyticsFile", "remoteConfig"}, "services.");
    config.services.receiptKey = GetString(*services, "receiptKey", "services.", "");
    const std::string file = GetString(*services, "analyticsFile", "services.", "");
    if (!file.empty()) {
      const std::filesystem::path path(file);
      config.services.analyticsFile =
          path.is_absolute() ? file : (std::filesystem::path(baseDir) / path).string();
    }
    if (const json* remote = Member(*services, "remoteConfig")) {
      if (!remote->is_object()) Fail("services.remoteConfig", "expected an object");
      for (const auto& [key, value] : remote->items()) {
        if (!value.is_string() && !value.is_number() && !value.is_boolean()) {
          Fail("services.remoteConfig." + key, "expected a string, a number or true/false");
        }
      }
      config.services.remoteConfig = *remote;
    }
  }
  if (const json* faults = Member(document, "faults")) {
    if (!faults->is_array()) Fail("faults", "expected an array");
    for (std::size_t i = 0; i < faults->size(); ++i) {
      const std::string where = "faults[" + std::to_string(i) + "]";
      config.faults.push_back(ParseFault((*faults)[i], where, where + "."));
    }
  }
  return config;
}

Config LoadConfigFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path, "cannot open the config file");
  std::ostringstream text;
  text << in.rdbuf();
  // A bare file name has no parent path, and "." then stands for the working directory.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  try {
    return ParseConfig(text.str(), folder.empty() ? "." : folder.string());
  } catch (const ConfigError& error) {
    Fail(path, error.what());
  }
}

Fault ParseFaultArgument(std::string_view argument) {
  const std::string where = "--fault '" + std::string(argument) + "'";
  json object = json::object();
  std::string_view rest = argument;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view pair = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos || equals == 0) {
      Fail(where, "expected key=value pairs separated by commas");
    }
    const std::string key(pair.substr(0, equals));
    const std::string value(pair.substr(equals + 1));
    // Numbers and true/false become JSON values; anything else stays a string, so that the
    // same checks as for the config file report a wrong type.
    json parsed = json::parse(value, nullptr, false);
    object[key] =
        (key == "path" || parsed.is_discarded() || parsed.is_string() || parsed.is_structured())
            ? json(value)
            : parsed;
  }
  try {
    return ParseFault(object, where, "");
  } catch (const ConfigError& error) {
    Fail(where, error.what());
  }
}

}  // namespace devserver
