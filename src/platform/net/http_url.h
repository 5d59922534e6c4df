#pragma once

// URL checks and encoding for the HTTP client.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// The info of an http or https URL the client schedules by.
struct HttpUrlInfo {
  std::string scheme;  // "http" or "https", lower case
  std::string host;
  int port = 0;  // the explicit port, else 80 or 443
  // "scheme://host:port": requests to the same server share the connection limit.
  std::string serverKey() const;
};

// Parses an absolute http or https URL. On failure returns nullopt and sets `error` to a text
// naming the URL, e.g. "malformed URL 'ht!tp:/x'" or "unsupported URL scheme 'ftp' in 'ftp://x'".
std::optional<HttpUrlInfo> ParseHttpUrl(std::string_view url, std::string& error);

// application/x-www-form-urlencoded: letters, digits and "-._~" as they are, space as '+',
// every other byte as %XX (upper-case hex); pairs joined with '&' in the order given.
std::string FormUrlEncode(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace engine
