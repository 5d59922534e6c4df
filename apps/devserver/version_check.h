#pragma once

// The computed answer of `POST <base>Version/checkAppVersion`.
//
// The answer is always {"code": C, "message": M, "data": D}:
//   code 0     ok; D = {"bigVersion", "bigVersionCompatible", "smallVersion", "packageUrl",
//              "hasUpdate", "forceUpdate", "md5"}
//   code 2     a form field is missing or malformed (appId, bigVersion "1.2.3", smallVersion an
//              integer); M names the field; D is null
//   code 3     the newest package is configured but cannot be read under the root; D is null
//   code 1001  the appId is not the configured one; D is null

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "apps/devserver/config.h"

namespace devserver {

struct VersionRequest {
  std::optional<std::string> appId;
  std::optional<std::string> bigVersion;
  std::optional<std::string> smallVersion;
};

inline constexpr int kCodeOk = 0;
inline constexpr int kCodeBadField = 2;
inline constexpr int kCodeMissingPackage = 3;
inline constexpr int kCodeUnknownApp = 1001;

// `packageUrlPrefix` is put before a resource's package path to make packageUrl, e.g.
// "http://127.0.0.1:8000/". `md5Of` gives the digest of a package path (nullopt: unreadable).
nlohmann::json CheckVersion(
    const Versions& versions, const VersionRequest& request, const std::string& packageUrlPrefix,
    const std::function<std::optional<std::string>(const std::string& package)>& md5Of);

}  // namespace devserver
