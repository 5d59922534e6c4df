#pragma once

#include <string>
#include <utility>

// The kind of a reported failure. The engine produces only Other; Net exists for callers.
enum class DownloadErrorType { Other = -1, Net = 0 };

// Why a download failed. The engine fills Type = Other, ErrorMsg = the worker's error text and
// an empty HttpStatusCode; an HTTP status appears only inside the text.
struct DownloadErrorInfo {
  DownloadErrorInfo() = default;
  DownloadErrorInfo(DownloadErrorType errType, std::string msg, std::string httpCode)
      : Type(errType), ErrorMsg(std::move(msg)), HttpStatusCode(std::move(httpCode)) {}

  DownloadErrorType Type = DownloadErrorType::Other;
  std::string ErrorMsg;
  std::string HttpStatusCode;
};
