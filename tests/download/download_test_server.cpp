#include "download_test_server.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <optional>

namespace download_test {

namespace {

using namespace std::chrono_literals;

// The first byte of "bytes=N-" or "bytes=N-M"; nullopt for anything else.
std::optional<std::size_t> RangeStart(const std::string& header) {
  const std::string prefix = "bytes=";
  if (header.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::size_t first = 0;
  const char* begin = header.data() + prefix.size();
  const auto [end, error] = std::from_chars(begin, header.data() + header.size(), first);
  if (error != std::errc() || end == begin || *end != '-') return std::nullopt;
  return first;
}

}  // namespace

std::uint8_t PatternByte(std::size_t offset) {
  return static_cast<std::uint8_t>((offset * 7 + offset / 251) % 256);
}

std::string Pattern(std::size_t size, std::size_t from) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(PatternByte(from + i));
  return out;
}

DownloadTestServer::DownloadTestServer() {
  server_.set_keep_alive_timeout(1);
  server_.Get(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    HandleFile(req, res);
  });
  server_.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1]);
    res.set_content("body of " + std::string(req.matches[1]), "text/plain");
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  for (int i = 0; i < 2000 && !server_.is_running(); ++i) std::this_thread::sleep_for(1ms);
}

DownloadTestServer::~DownloadTestServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  released_.notify_all();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string DownloadTestServer::Base() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

void DownloadTestServer::Serve(const std::string& name, ServedFile file) {
  std::lock_guard<std::mutex> lock(mutex_);
  served_[name] = file;
}

void DownloadTestServer::Release(const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    releasedNames_.insert(name);
  }
  released_.notify_all();
}

int DownloadTestServer::Hits(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = hits_.find(name);
  return it == hits_.end() ? 0 : it->second;
}

std::vector<std::string> DownloadTestServer::Ranges(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = ranges_.find(name);
  return it == ranges_.end() ? std::vector<std::string>() : it->second;
}

bool DownloadTestServer::WaitForRelease(const std::string& name) {
  std::unique_lock<std::mutex> lock(mutex_);
  released_.wait_for(lock, 20s, [&] { return stopping_ || releasedNames_.count(name) != 0; });
  return !stopping_ && releasedNames_.count(name) != 0;
}

void DownloadTestServer::HandleFile(const httplib::Request& req, httplib::Response& res) {
  // The server library would cut the body to the parsed ranges itself; this handler does it.
  const_cast<httplib::Request&>(req).ranges.clear();
  const std::string name = req.matches[1];
  const std::string range = req.get_header_value("Range");
  ServedFile file;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = served_.find(name);
    if (it != served_.end()) file = it->second;
    ++hits_[name];
    ranges_[name].push_back(range);
  }
  const std::optional<std::size_t> start = RangeStart(range);
  std::size_t first = 0;
  std::size_t length = file.size;
  res.status = 200;
  if (start && file.mode == ServeMode::Normal) {
    if (*start >= file.size) {
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(file.size));
      res.set_content("range not satisfiable", "text/plain");
      return;
    }
    first = *start;
    length = file.size - first;
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                        std::to_string(file.size - 1) + "/" +
                                        std::to_string(file.size));
  } else if (start && file.mode == ServeMode::WrongRange) {
    res.status = 206;
    res.set_header("Content-Range",
                   "bytes 0-" + std::to_string(file.size - 1) + "/" + std::to_string(file.size));
  }
  res.set_content_provider(
      length, "application/octet-stream",
      [this, name, first, file](std::size_t offset, std::size_t want, httplib::DataSink& sink) {
        const std::size_t at = first + offset;
        const bool holding =
            (file.holdAtStart && offset == 0) || (file.holdAt > 0 && at >= file.holdAt);
        if (holding) {
          bool needsWait = false;
          {
            std::lock_guard<std::mutex> lock(mutex_);
            needsWait = releasedNames_.count(name) == 0;
          }
          if (needsWait && !WaitForRelease(name)) return false;
        }
        std::size_t count = std::min<std::size_t>(want, 64 * 1024);
        if (file.holdAt > 0 && at < file.holdAt) count = std::min(count, file.holdAt - at);
        if (file.dropAt > 0) {
          std::lock_guard<std::mutex> lock(mutex_);
          if (droppedNames_.count(name) == 0) {
            if (at >= file.dropAt) {
              droppedNames_.insert(name);
              return false;  // the server library closes the connection
            }
            count = std::min(count, file.dropAt - at);
          }
        }
        const std::string bytes = Pattern(count, at);
        return sink.write(bytes.data(), bytes.size());
      });
}

}  // namespace download_test
