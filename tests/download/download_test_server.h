#pragma once

// A loopback HTTP server for the download tests, on an ephemeral port of 127.0.0.1 and its own
// thread. It reads the Range header itself (single open or closed ranges) instead of leaving
// it to the server library.
//
//   /files/<name>   a body of pattern bytes (see Pattern) whose size and behaviour are set per
//                   name with Serve(); unknown names get 1000 bytes, served normally.
//   /status/<code>  that status with the body "body of <code>".
//
// Every wait inside a handler is bounded and ends as soon as the server stops.

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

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
  ~DownloadTestServer();
  DownloadTestServer(const DownloadTestServer&) = delete;
  DownloadTestServer& operator=(const DownloadTestServer&) = delete;

  // "http://127.0.0.1:<port>/"
  std::string Base() const;
  std::string Url(const std::string& path) const { return Base() + path; }

  void Serve(const std::string& name, ServedFile file);
  void Release(const std::string& name);
  int Hits(const std::string& name) const;
  // The Range header of each request for the name ("" when none), in arrival order.
  std::vector<std::string> Ranges(const std::string& name) const;

 private:
  void HandleFile(const httplib::Request& req, httplib::Response& res);
  bool WaitForRelease(const std::string& name);

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::map<std::string, ServedFile> served_;
  std::set<std::string> releasedNames_;
  std::set<std::string> droppedNames_;
  std::map<std::string, int> hits_;
  std::map<std::string, std::vector<std::string>> ranges_;
};

}  // namespace download_test
