#pragma once

// The server of the download tests, answering from memory through a MemoryHttpTransport: no
// socket and no thread, so every answer reaches the game on the frame after its request and a
// test runs wholly on the virtual clock. It reads the Range header itself (single open or
// closed ranges), as a real server would.
//
//   /files/<name>   a body of pattern bytes (see Pattern) whose size and behaviour are set per
//                   name with Serve(); unknown names get 1000 bytes, served normally.
//   /status/<code>  that status with the body "body of <code>".
//
// Requests for any other server are refused, as a closed port would.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/net/memory_http_transport.h"

namespace download_test {

// The byte at `offset` of every served body.
std::uint8_t PatternByte(std::size_t offset);
std::string Pattern(std::size_t size, std::size_t from = 0);

enum class ServeMode {
  Normal,       // 206 for a range inside the body, 416 for one at or past its end, else 200
  IgnoreRange,  // always 200 with the whole body
  WrongRange,   // a range is answered 206 with a Content-Range starting at 0 and the whole body
};

struct ServedFile {
  std::size_t size = 1000;
  ServeMode mode = ServeMode::Normal;
  // Sending stops at this body offset until Release(name) (0: never holds). Hold at 0 with
  // holdAtStart before any byte goes out.
  std::size_t holdAt = 0;
  bool holdAtStart = false;
  // The first response that reaches this body offset closes the connection there (0: never).
  std::size_t dropAt = 0;
};

class DownloadTestServer {
 public:
  DownloadTestServer();
  DownloadTestServer(const DownloadTestServer&) = delete;
  DownloadTestServer& operator=(const DownloadTestServer&) = delete;

  // What an HttpClient sends its requests through to reach this server.
  const std::shared_ptr<engine::MemoryHttpTransport>& transport() const { return transport_; }

  // "http://download.test/"
  std::string Base() const { return "http://download.test/"; }
  std::string Url(const std::string& path) const { return Base() + path; }

  void Serve(const std::string& name, ServedFile file);
  // Lets the held responses for the name go on, and later ones not hold.
  void Release(const std::string& name);
  int Hits(const std::string& name) const;
  // The Range header of each request for the name ("" when none), in arrival order.
  std::vector<std::string> Ranges(const std::string& name) const;

 private:
  engine::MemoryHttpAnswer Answer(const engine::HttpJob& job);
  engine::MemoryHttpAnswer AnswerFile(const engine::HttpJob& job, const std::string& name);

  std::shared_ptr<engine::MemoryHttpTransport> transport_ =
      std::make_shared<engine::MemoryHttpTransport>();
  std::map<std::string, ServedFile> served_;
  std::set<std::string> releasedNames_;
  std::set<std::string> droppedNames_;
  std::map<std::string, int> hits_;
  std::map<std::string, std::vector<std::string>> ranges_;
  std::map<std::string, std::vector<std::uint64_t>> requestIds_;
};

}  // namespace download_test
