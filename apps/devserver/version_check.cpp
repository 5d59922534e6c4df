/*
 * Answers a client's version query from the configured versions, as a JSON object whose code tells
 * success from the kinds of failure. CheckVersion tests the form fields first, then the appId,
 * then picks the newest resource, so a malformed request gets kCodeBadField even when its appId is
 * unknown too. The digest comes from the caller's md5Of, which keeps file access out of this code.
 */
#include "apps/devserver/version_check.h"

#include <algorithm>
#include <charconv>

namespace devserver {
namespace {

using nlohmann::json;

json Error(int code, std::string message) {
  return json{{"code", code}, {"message", std::move(message)}, {"data", nullptr}};
}

// Accepts a minus sign but no plus sign, spaces or trailing characters; a value outside long long
// gives nullopt.
std::optional<long long> ParseInteger(const std::string& text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

json CheckVersion(
    const Versions& versions, const VersionRequest& request, const std::string& packageUrlPrefix,
    const std::function<std::optional<std::string>(const std::string& package)>& md5Of) {
  if (!request.appId) return Error(kCodeBadField, "missing form field: appId");
  if (!request.bigVersion) return Error(kCodeBadField, "missing form field: bigVersion");
  if (!request.smallVersion) return Error(kCodeBadField, "missing form field: smallVersion");
  if (!IsDottedVersion(*request.bigVersion)) {
    return Error(kCodeBadField,
                 "bigVersion must look like 1.2.3, got \"" + *request.bigVersion + "\"");
  }
  const std::optional<long long> smallVersion = ParseInteger(*request.smallVersion);
  if (!smallVersion) {
    return Error(kCodeBadField,
                 "smallVersion must be an integer, got \"" + *request.smallVersion + "\"");
  }
  if (*request.appId != versions.appId) {
    return Error(kCodeUnknownApp, "unknown appId: " + *request.appId);
  }

  // The resources need not be sorted. With versions 1, 3, 2 and a client at 1, this finds 3 and an
  // update is due; a client at 3 gets none. An empty list gives end(), which is tested before each
  // use.
  const auto newest =
      std::max_element(versions.resources.begin(), versions.resources.end(),
                       [](const Resource& a, const Resource& b) { return a.version < b.version; });
  const bool hasUpdate = newest != versions.resources.end() && *smallVersion < newest->version;
  std::string packageUrl;
  std::string md5;
  if (hasUpdate) {
    // Asked only when an update is due, so an up-to-date client gets kCodeOk even if the package
    // cannot be read.
    const std::optional<std::string> digest = md5Of(newest->package);
    if (!digest) {
      return Error(kCodeMissingPackage, "package not found on the server: " + newest->package);
    }
    packageUrl = packageUrlPrefix + newest->package;
    md5 = *digest;
  }
  // Independent of hasUpdate: an old bigVersion can force an update while packageUrl and md5 stay
  // empty.
  const bool forceUpdate = versions.forceUpdate ||
                           CompareVersions(*request.bigVersion, versions.bigVersionCompatible) < 0;
  // Without resources the client's own number is echoed; a negative configured version is reported
  // as 0.
  const long long serverSmallVersion =
      newest == versions.resources.end() ? *smallVersion : std::max<long long>(newest->version, 0);

  return json{{"code", kCodeOk},
              {"message", "ok"},
              {"data",
               {{"bigVersion", versions.newestBigVersion},
                {"bigVersionCompatible", versions.bigVersionCompatible},
                {"smallVersion", serverSmallVersion},
                {"packageUrl", packageUrl},
                {"hasUpdate", hasUpdate},
                {"forceUpdate", forceUpdate},
                {"md5", md5}}}};
}

}  // namespace devserver
