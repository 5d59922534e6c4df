/*
 * Checks and splits http(s) URLs with libcurl's URL parser, and separately encodes name/value
 * pairs as a form body. ParseHttpUrl applies its checks in a fixed order, and the first to fail
 * sets the error text and ends the parse. FormUrlEncode shares nothing with it and makes no curl
 * calls.
 */
#include "platform/net/http_url.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/core/ascii.h"
#include "platform/net/curl_handles.h"

namespace engine {

namespace {

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
// Strings that curl allocates must go back through curl_free, since curl may use an allocator of
// its own.
struct CurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlUrlPtr = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlStringPtr = std::unique_ptr<char, CurlStringDeleter>;

// Copies the part out, so curl's string is freed on return. A part that curl cannot supply comes
// back as nullopt.
std::optional<std::string> UrlComponent(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(url, which, &raw, flags) != CURLUE_OK || raw == nullptr) return std::nullopt;
  CurlStringPtr owned(raw);
  return std::string(owned.get());
}

// The loop variable is unsigned so that bytes from 0x80 up stay valid for isalnum and index kHex
// correctly.
void AppendEncoded(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // High digit first: '&' is 0x26, so it becomes "%26".
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
}

}  // namespace

std::string HttpUrlInfo::serverKey() const {
  return scheme + "://" + host + ":" + std::to_string(port);
}

std::optional<HttpUrlInfo> ParseHttpUrl(std::string_view url, std::string& error) {
  EnsureCurlGlobalInit();
  const std::string text(url);
  auto quoted = [&] { return "'" + text + "'"; };
  if (text.empty()) {
    error = "malformed URL ''";
    return std::nullopt;
  }
  CurlUrlPtr handle(curl_url());
  if (!handle) {
    error = "out of memory parsing URL " + quoted();
    return std::nullopt;
  }
  // No default scheme: "example.com/x" is refused rather than guessed.
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK) {
    error = "malformed URL " + quoted();
    return std::nullopt;
  }
  HttpUrlInfo info;
  info.scheme = UrlComponent(handle.get(), CURLUPART_SCHEME).value_or("");
  info.scheme = AsciiLower(info.scheme);
  // CURLU_NON_SUPPORT_SCHEME let other schemes through the parse, so they are named here instead
  // of being reported as malformed.
  if (info.scheme != "http" && info.scheme != "https") {
    error = "unsupported URL scheme '" + info.scheme + "' in " + quoted();
    return std::nullopt;
  }
  auto host = UrlComponent(handle.get(), CURLUPART_HOST);
  if (!host || host->empty()) {
    error = "malformed URL " + quoted() + ": no host";
    return std::nullopt;
  }
  info.host = *host;
  // With CURLU_DEFAULT_PORT curl fills in the scheme's own port when the URL gives none.
  auto port = UrlComponent(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  try {
    info.port = port ? std::stoi(*port) : 0;
  } catch (...) {
    info.port = 0;
  }
  if (info.port <= 0 || info.port > 65535) {
    error = "malformed URL " + quoted() + ": bad port";
    return std::nullopt;
  }
  return info;
}

std::string FormUrlEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // Each pair adds at least '=', so `out` is empty only before the first pair, even when names
    // and values are empty.
    if (!out.empty()) out += '&';
    AppendEncoded(out, name);
    out += '=';
    AppendEncoded(out, value);
  }
  return out;
}

}  // namespace engine
