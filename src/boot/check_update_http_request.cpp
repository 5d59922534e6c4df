/*
 * Posts the version check and turns its outcome into a single OutputStruct. SetRequestData stores
 * the values, doRequest sends them as form fields, and the finished handler installed by the
 * constructor leads to GetUpdateHandler. That method reads the body through ParseOutputStruct and
 * folds failures into one code, so the caller's handler never deals with HTTP itself.
 * ParseOutputStruct depends on no request and can be run on a body alone.
 */
#include "boot/check_update_http_request.h"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "common/app_const.h"
#include "platform/core/engine.h"
#include "platform/core/json_read.h"

#define ENGINE_LOG_DOMAIN "boot"

namespace {

using nlohmann::json;

// The longest part of an answer body written to the log: enough for any real answer, and a
// broken server cannot flood the log.
constexpr std::size_t kLoggedBodyBytes = 4096;

// Thrown inside the handler for an answer that cannot be acted on; it becomes code 2.
class AnswerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Lenient on purpose of the two carried-along numbers: a missing key, a string such as "7" or a
// fraction gives 0. The value is fetched as 64 bits first, so 3000000000, above the int maximum of
// 2147483647, also gives 0 and is not cut down to some other number.
int IntOrZero(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return 0;
  const auto value = it->get<std::int64_t>();
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return 0;
  return static_cast<int>(value);
}

// Reads a string or boolean field; a missing one keeps `out`, a wrong type fails the answer.
template <class T>
bool Read(const json& object, const char* key, T& out) {
  const auto it = object.find(key);
  // A JSON null counts as missing, so the struct's default stays and the read succeeds.
  if (it == object.end() || it->is_null()) return true;
  if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) return false;
  } else {
    if (!it->is_string()) return false;
  }
  out = it->get<T>();
  return true;
}

// A body of exactly 4096 bytes is logged whole, while one of 5000 bytes is logged as its first
// 4096 followed by "... (5000 bytes)".
std::string ForLog(std::string_view body) {
  if (body.size() <= kLoggedBodyBytes) return std::string(body);
  return fmt::format("{}... ({} bytes)", body.substr(0, kLoggedBodyBytes), body.size());
}

}  // namespace

std::string VersionData::ToString() const {
  return fmt::format(
      "bigVersion:{}, bigVersionCompatible:{}, smallVersion:{}, packageUrl:{}, hasUpdate:{}, "
      "forceUpdate:{}, md5:{}",
      bigVersion, bigVersionCompatible, smallVersion, packageUrl, hasUpdate ? "True" : "False",
      forceUpdate ? "True" : "False", md5);
}

std::string OutputStruct::ToString() const {
  return fmt::format("code:{}, message:{}, data:{}", code, message, data.ToString());
}

std::optional<OutputStruct> ParseOutputStruct(std::string_view body) {
  engine::JsonReadError notJson;
  const std::optional<json> parsed = engine::ReadJson(body, notJson);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json& answer = *parsed;
  OutputStruct out;
  const auto code = answer.find("code");
  if (code == answer.end() || !code->is_number_integer()) return std::nullopt;
  const auto value = code->get<std::int64_t>();
  // Checked before narrowing, because the code decides everything: 4294967296 cut to 32 bits would
  // be 0, which means success. Unlike in IntOrZero, a value out of range fails the whole answer.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  out.code = static_cast<int>(value);
  if (!Read(answer, "message", out.message)) return std::nullopt;

  const auto data = answer.find("data");
  if (data == answer.end() || !data->is_object()) {
    // Only a success needs its data; the other codes are decided by the code alone.
    if (out.code == 0) return std::nullopt;
    // The data keeps its defaults here, with empty strings, zeros and false.
    return out;
  }
  VersionData& d = out.data;
  // The chain stops at the first field of the wrong type, by which time the fields before it have
  // already been written to d.
  if (!Read(*data, "bigVersion", d.bigVersion) || !Read(*data, "packageUrl", d.packageUrl) ||
      !Read(*data, "md5", d.md5) || !Read(*data, "hasUpdate", d.hasUpdate) ||
      !Read(*data, "forceUpdate", d.forceUpdate)) {
    if (out.code == 0) return std::nullopt;
    // Clears what was read before the failure. If md5 is a number, for example, bigVersion and
    // packageUrl are already filled in, and an error answer should not carry half-read data.
    out.data = VersionData{};
    return out;
  }
  d.bigVersionCompatible = IntOrZero(*data, "bigVersionCompatible");
  d.smallVersion = IntOrZero(*data, "smallVersion");
  return out;
}

CheckUpdateHttpRequest::CheckUpdateHttpRequest(engine::Engine& engine,
                                               CompletedHandler completedHandler)
    : MyHttpRequest(engine), completedHandler_(std::move(completedHandler)) {
  // The lambda captures this, so it must not be called once the request object is destroyed.
  SetFinishedHandler([this](engine::HttpRequest& request, engine::HttpResponse* response) {
    GetUpdateHandler(request, response);
  });
}

void CheckUpdateHttpRequest::SetRequestData(std::string appId, std::string bigVersion,
                                            int smallVersion) {
  inputData.appId = std::move(appId);
  inputData.bigVersion = std::move(bigVersion);
  inputData.smallVersion = smallVersion;
}

std::string CheckUpdateHttpRequest::Url() const {
  // Joined as it stands, so the server address must bring its own trailing slash.
  return AppConst::HTTP_SERVER_IP + "Version/checkAppVersion";
}

void CheckUpdateHttpRequest::doRequest() {
  auto request = engine::HttpRequest::Make(Url(), engine::HttpMethod::Post, Completion());
  request->AddField("appId", inputData.appId);
  request->AddField("bigVersion", inputData.bigVersion);
  request->AddField("smallVersion", std::to_string(inputData.smallVersion));
  // Send takes over the request, so all fields have to be added before this line.
  Send(std::move(request));
}

void CheckUpdateHttpRequest::GetUpdateHandler(engine::HttpRequest& request,
                                              engine::HttpResponse* response) {
  if (!completedHandler_) return;
  engine::Log& log = engine_.log();
  // A copy: the handler may drop this request (a retry makes a new one).
  const CompletedHandler completed = completedHandler_;
  // A fresh OutputStruct has code 0, which means success, so each path through the try block must
  // either set the code or throw.
  OutputStruct result;
  try {
    if (response == nullptr) {
      // Without exception text the parentheses hold only the state's name; otherwise the text
      // follows it after a colon.
      throw AnswerError(fmt::format("no answer from the server ({}{}{})",
                                    engine::HttpRequestStateName(request.State()),
                                    request.Exception().empty() ? "" : ": ", request.Exception()));
    }
    const std::string body = response->DataAsText();
    // Logged before the status check, so that the body of an HTTP error also reaches the log.
    ENGINE_LOG_INFO(log, "服务器请求返回：{}", ForLog(body));
    // The status comes before the content: an HTTP error is a transport problem even if its body
    // is a well-formed answer.
    if (!response->IsSuccess()) {
      throw AnswerError(fmt::format("HTTP {} {}", response->StatusCode, response->Message));
    }
    if (body.empty()) {
      ENGINE_LOG_INFO(log, "为什么是这里1");
      result.code = kTransportProblem;
      result.message = "服务器返回值为空";
    } else {
      ENGINE_LOG_INFO(log, "进来这里1");
      std::optional<OutputStruct> parsed = ParseOutputStruct(body);
      if (!parsed) throw AnswerError("the server's answer cannot be read");
      result = std::move(*parsed);
      ENGINE_LOG_INFO(log, "进来这里2");
      ENGINE_LOG_INFO(log, "{}", result.ToString());
    }
  } catch (const std::exception& e) {
    ENGINE_LOG_INFO(log, "为什么是这里2");
    // Starts over from defaults, because an exception while logging the parsed answer would arrive
    // after result had been filled.
    result = OutputStruct{};
    result.code = kTransportProblem;
    result.message = e.what();
  }
  // Stays outside the try block, so an exception from the handler is not taken for a transport
  // problem and reported to it in a second call. The handler may have destroyed this object, so no
  // member may be used after this line.
  completed(result);
}
