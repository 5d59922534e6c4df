#pragma once

// The development server's settings: what it serves, how it answers the version check and which
// QA faults it injects. Read from a JSON file (ParseConfig / LoadConfigFile) and from --fault
// arguments (ParseFaultArgument); every malformed value is reported as a ConfigError that names
// the offending key, e.g. `versions.resources[0].version: expected an integer`.

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One downloadable resource package: the client's smallVersion counts these.
struct Resource {
  int version = 0;
  std::string package;  // path under the static root, e.g. "packages/res_3.zip"
};

struct Versions {
  std::string appId = "0";
  std::string newestBigVersion = "1.0.0";
  std::string bigVersionCompatible = "1.0.0";
  bool forceUpdate = false;
  std::vector<Resource> resources;
};

// The canned answer a fault can put in place of the version check's JSON.
enum class VersionAnswer { kNormal, kEmpty, kNotJson };

// One QA fault rule. It applies to every request whose path matches the glob `path`.
struct Fault {
  std::string path;
  int delayMs = 0;                          // wait this long before answering
  int failFirst = 0;                        // the first N matching requests fail ...
  int status = 503;                         // ... with this status
  std::optional<long long> dropAfterBytes;  // close the connection after K body bytes
  bool ignoreRange = false;                 // answer 200 with the whole file despite Range
  VersionAnswer versionAnswer = VersionAnswer::kNormal;
};

// What the server does for the game's vendor-service stand-ins.
struct ServicesConfig {
  // The key receipts are signed with (HMAC-SHA256); empty: a random key made for the run. It
  // is never logged or sent.
  std::string receiptKey;
  // The file analytics events are appended to, one JSON object per line; empty: analytics are
  // refused (503).
  std::string analyticsFile;
  // The remote configuration handed out by GET <base>Config/remote: key -> text.
  nlohmann::json remoteConfig = nlohmann::json::object();
};

struct Config {
  std::string base = "/";  // URL prefix of every route; always starts and ends with '/'
  std::string root;        // static files root; empty until given by the file or --root
  std::string storeUrl;    // where version/gotoAppStore redirects; empty: 404
  Versions versions;
  std::optional<nlohmann::json> answer;  // a fixed version-check answer, returned as is
  std::vector<Fault> faults;
  ServicesConfig services;
};

// Parses the JSON text of a config file. A relative "root" is resolved against `baseDir`.
Config ParseConfig(std::string_view text, const std::string& baseDir = ".");
// Reads and parses a config file; a relative "root" is taken relative to the file's folder.
Config LoadConfigFile(const std::string& path);

// Parses one --fault argument: comma-separated key=value pairs using the config's keys, e.g.
// "path=/packages/*,dropAfterBytes=1000".
Fault ParseFaultArgument(std::string_view argument);

// Checks and normalises a URL prefix: it must start with '/', gets a trailing '/' if missing.
std::string NormaliseBase(std::string_view base);

// Compares dotted version strings ("1.2.10" > "1.2.9"). Both must satisfy IsDottedVersion.
int CompareVersions(std::string_view a, std::string_view b);
bool IsDottedVersion(std::string_view version);

}  // namespace devserver
