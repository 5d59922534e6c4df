/*
 * Looks up headers and passes streamed fragments from the client to the game, moving the buffers
 * rather than copying their bytes.
 */
#include "platform/net/http_response.h"

#include <algorithm>

#include "platform/core/ascii.h"

namespace engine {

std::optional<std::string> HttpResponse::GetFirstHeaderValue(std::string_view name) const {
  for (const auto& [key, value] : headers_) {
    if (AsciiEqualIgnoringCase(key, name)) return value;
  }
  return std::nullopt;
}

std::string HttpResponse::DataAsText() const {
  return std::string(data_.begin(), data_.end());
}

std::vector<std::vector<std::uint8_t>> HttpResponse::GetStreamedFragments() {
  std::vector<std::vector<std::uint8_t>> out;
  // Swapping with a fresh vector leaves fragments_ empty, so no fragment is handed out twice.
  out.swap(fragments_);
  return out;
}

void HttpResponse::AppendFragments(std::vector<std::vector<std::uint8_t>> fragments) {
  if (fragments_.empty()) {
    fragments_ = std::move(fragments);
    return;
  }
  // Untaken fragments stay in front, keeping body order.
  for (auto& f : fragments) fragments_.push_back(std::move(f));
}

}  // namespace engine
