#pragma once

// The version check request: a POST to the game server's "Version/checkAppVersion" with the
// form fields appId, bigVersion and smallVersion, answered with {"code", "message", "data"}.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "boot/my_http_request.h"

// What the check sends.
struct InputStruct {
  std::string appId;
  std::string bigVersion;
  int smallVersion = 0;
};

// The versions the server knows of. bigVersionCompatible and smallVersion are carried along and
// not interpreted; md5 is the resource package's lower-case hexadecimal MD5, or empty.
struct VersionData {
  std::string bigVersion;
  int bigVersionCompatible = 0;
  int smallVersion = 0;
  std::string packageUrl;
  bool hasUpdate = false;
  bool forceUpdate = false;
  std::string md5;

  // "bigVersion:..., bigVersionCompatible:..., ..." for the log.
  std::string ToString() const;
};

// The server's answer: code 0 for success, others as the version check decides.
struct OutputStruct {
  int code = 0;
  std::string message;
  VersionData data;

  // "code:{0}, message:{1}, data:{2}".
  std::string ToString() const;
};

// Reads an answer body. nullopt when the body is not a JSON object with an integer "code", when
// "message" is there but not a string, or when a success (code 0) lacks its "data" object or
// one of its fields has the wrong type (a string bigVersion, packageUrl and md5, booleans
// hasUpdate and forceUpdate); such an answer cannot be acted on. The two carried-along numbers
// read as 0 when they are not integers.
std::optional<OutputStruct> ParseOutputStruct(std::string_view body);

class CheckUpdateHttpRequest : public MyHttpRequest {
 public:
  using CompletedHandler = std::function<void(const OutputStruct&)>;

  static constexpr int kTransportProblem = 2;

  // Installs the handler that turns whatever ends the request into an OutputStruct for
  // `completedHandler`: the parsed answer, or code 2 for every transport problem (no answer, an
  // HTTP error status, an empty body, a body that cannot be read, a time-out).
  CheckUpdateHttpRequest(engine::Engine& engine, CompletedHandler completedHandler);

  InputStruct inputData;

  void SetRequestData(std::string appId, std::string bigVersion, int smallVersion);
  // AppConst::HTTP_SERVER_IP followed by "Version/checkAppVersion".
  std::string Url() const override;
  void doRequest() override;

 private:
  void GetUpdateHandler(engine::HttpRequest& request, engine::HttpResponse* response);

  CompletedHandler completedHandler_;
};
