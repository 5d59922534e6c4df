#pragma once

// The answer to an HttpRequest, owned by the request and handed to its callback.
//
// For a plain request Data() holds the whole body once the request is Finished. For a streamed
// request (HttpRequest::UseStreaming) the body is not kept: GetStreamedFragments() hands over
// the fragments received since the previous call, and IsStreamingFinished becomes true with the
// final Finished callback. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class HttpResponse {
 public:
  using Header = std::pair<std::string, std::string>;

  // The HTTP status of the final response (after redirects), e.g. 200; 0 while unknown.
  int StatusCode = 0;
  // The reason phrase of the status line ("OK", "Not Found"); empty when the server sent none
  // (HTTP/2 never does).
  std::string Message;
  // True once a streamed body is complete; always false for a plain request.
  bool IsStreamingFinished = false;
  // For a body streamed to a file: where in the file it starts (-1 while the head is not in,
  // and when the body is not written to the file) and how many of its bytes are in the file.
  std::int64_t FileStart = -1;
  std::int64_t BytesWritten = 0;

  // The value of the first header with that name, compared without regard to case; nullopt
  // when the response has no such header.
  std::optional<std::string> GetFirstHeaderValue(std::string_view name) const;
  // Every header of the final response, in the order received, names as the server sent them.
  const std::vector<Header>& headers() const { return headers_; }

  // The whole body of a plain (non-streamed) request; empty for a streamed one.
  const std::vector<std::uint8_t>& Data() const { return data_; }
  // Data() as a string, bytes unchanged (UTF-8 stays UTF-8).
  std::string DataAsText() const;
  // A 2xx status.
  bool IsSuccess() const { return StatusCode >= 200 && StatusCode < 300; }

  // Hands over the fragments received so far and forgets them. Each holds the fragment size
  // given to UseStreaming, except the last one of the body, which may be shorter.
  std::vector<std::vector<std::uint8_t>> GetStreamedFragments();

  // Filled in by the client.
  void SetHeaders(std::vector<Header> headers) { headers_ = std::move(headers); }
  void SetData(std::vector<std::uint8_t> data) { data_ = std::move(data); }
  void AppendFragments(std::vector<std::vector<std::uint8_t>> fragments);

 private:
  std::vector<Header> headers_;
  std::vector<std::uint8_t> data_;
  std::vector<std::vector<std::uint8_t>> fragments_;
};

}  // namespace engine
