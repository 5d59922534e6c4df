/*
 * Answers HTTP jobs from memory according to what a test has set up by name. The transport calls
 * Answer for a request, which sorts it by path and passes files on to AnswerFile; that records the
 * request and builds status, headers and body from the served settings. Holds and drops are given
 * as offsets in the whole file and converted to offsets in the part being sent. Release acts on
 * requests already made and on those still to come.
 */
#include "download_test_server.h"

#include <strings.h>

#include <charconv>
#include <optional>

namespace download_test {

namespace {

using engine::HttpJob;
using engine::MemoryHttpAnswer;

// The first byte of "bytes=N-" or "bytes=N-M"; nullopt for anything else.
std::optional<std::size_t> RangeStart(const std::string& header) {
  // "bytes=3000-" and "bytes=3000-4000" both give 3000. "bytes=-500" gives nothing, because the
  // number parser accepts no minus sign for an unsigned value.
  const std::string prefix = "bytes=";
  if (header.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::size_t first = 0;
  const char* begin = header.data() + prefix.size();
  const auto [end, error] = std::from_chars(begin, header.data() + header.size(), first);
  if (error != std::errc() || end == begin || *end != '-') return std::nullopt;
  return first;
}

std::string RequestHeader(const HttpJob& job, const char* name) {
  for (const auto& [key, value] : job.headers) {
    // HTTP header names are compared without regard to case. A missing header yields an empty
    // string, which is also what Ranges then lists.
    if (::strcasecmp(key.c_str(), name) == 0) return value;
  }
  return {};
}

MemoryHttpAnswer WithStatus(int status, std::string body) {
  MemoryHttpAnswer answer = MemoryHttpAnswer::Status(status, std::move(body));
  static const std::map<int, const char*> reasons = {
      {200, "OK"},        {206, "Partial Content"},       {403, "Forbidden"},
      {404, "Not Found"}, {416, "Range Not Satisfiable"}, {500, "Internal Server Error"}};
  const auto it = reasons.find(status);
  answer.reason = it == reasons.end() ? "" : it->second;
  return answer;
}

}  // namespace

std::uint8_t PatternByte(std::size_t offset) {
  // Without the second term the pattern would repeat every 256 bytes and hide data shifted by that
  // much. With it, offset 0 gives 0 and offset 256 gives 1793 % 256 = 1.
  return static_cast<std::uint8_t>((offset * 7 + offset / 251) % 256);
}

std::string Pattern(std::size_t size, std::size_t from) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(PatternByte(from + i));
  return out;
}

DownloadTestServer::DownloadTestServer() {
  transport_->SetHandler([this](const HttpJob& job) { return std::optional(Answer(job)); });
}

void DownloadTestServer::Serve(const std::string& name, ServedFile file) {
  // Serving a name again replaces its settings but keeps its hits, ranges, release and drop
  // records.
  served_[name] = file;
}

void DownloadTestServer::Release(const std::string& name) {
  // The set keeps later requests from holding; the loop frees the ones already waiting.
  releasedNames_.insert(name);
  for (const std::uint64_t id : requestIds_[name]) transport_->Release(id);
}

int DownloadTestServer::Hits(const std::string& name) const {
  auto it = hits_.find(name);
  return it == hits_.end() ? 0 : it->second;
}

std::vector<std::string> DownloadTestServer::Ranges(const std::string& name) const {
  auto it = ranges_.find(name);
  return it == ranges_.end() ? std::vector<std::string>() : it->second;
}

MemoryHttpAnswer DownloadTestServer::Answer(const HttpJob& job) {
  if (job.url.compare(0, Base().size(), Base()) != 0) {
    return MemoryHttpAnswer::Failure(
        engine::HttpRequestState::Error,
        "connection refused: " + job.host + ":" + std::to_string(job.port));
  }
  const std::string path = job.url.substr(Base().size());
  if (path.starts_with("files/")) return AnswerFile(job, path.substr(6));
  if (path.starts_with("status/")) {
    const std::string code = path.substr(7);
    return WithStatus(std::stoi(code), "body of " + code);
  }
  return WithStatus(404, "");
}

MemoryHttpAnswer DownloadTestServer::AnswerFile(const HttpJob& job, const std::string& name) {
  const std::string range = RequestHeader(job, "Range");
  ServedFile file;
  if (auto it = served_.find(name); it != served_.end()) file = it->second;
  // Recorded before the range is judged, so requests answered with 416 are counted and listed as
  // well.
  ++hits_[name];
  ranges_[name].push_back(range);
  requestIds_[name].push_back(job.id);

  const std::optional<std::size_t> start = RangeStart(range);
  const std::string size = std::to_string(file.size);
  std::size_t first = 0;
  MemoryHttpAnswer answer = WithStatus(200, "");
  if (start && file.mode == ServeMode::Normal) {
    if (*start >= file.size) {
      answer = WithStatus(416, "range not satisfiable");
      answer.headers = {{"Content-Range", "bytes */" + size}};
      return answer;
    }
    first = *start;
    answer = WithStatus(206, "");
    // The end is the last byte's index: 10,000,000 bytes from 3,000,000 on give "bytes
    // 3000000-9999999/10000000". The end of a closed range is not used.
    answer.headers = {{"Content-Range", "bytes " + std::to_string(first) + "-" +
                                            std::to_string(file.size - 1) + "/" + size}};
  } else if (start && file.mode == ServeMode::WrongRange) {
    answer = WithStatus(206, "");
    answer.headers = {{"Content-Range", "bytes 0-" + std::to_string(file.size - 1) + "/" + size}};
  }
  // The start is still 0 when a range was ignored or answered wrongly, so those modes send the
  // whole body.
  answer.body = Pattern(file.size - first, first);
  answer.headers.emplace_back("Content-Length", std::to_string(answer.body.size()));
  if (releasedNames_.count(name) == 0) {
    if (file.holdAtStart) {
      answer.holdAt = 0;
    } else if (file.holdAt > first) {
      answer.holdAt = file.holdAt - first;
    }
  }
  // Dropping once per name lets a retry get through even if it starts again from byte 0.
  if (file.dropAt > first && file.dropAt < file.size && droppedNames_.count(name) == 0) {
    droppedNames_.insert(name);
    answer.breakAt = file.dropAt - first;
    answer.error = "the connection closed before the end of the body";
  }
  return answer;
}

}  // namespace download_test
