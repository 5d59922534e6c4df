#pragma once

// Reads of whole resources named by a URL or a path, for the content loader and the scripts.
//
// Accepted forms:
//   "/abs/name.txt", "relative/name.txt"  a plain path on the local disk (relative to the
//                                         working folder)
//   "file:///abs/name%20with%20space.txt" a file URL (see file_url.h)
//   "http://host/x", "https://host/x"     a GET through the engine's HttpClient; the whole body
//   "jar:file:///pkg/base.apk!/assets/x"  an entry inside a ZIP package (see jar_url.h); this is
//                                         what Application::contentPath() gives on Android
// Anything else with a scheme ("ftp://...") is refused with "unsupported URL scheme".
//
// Get() starts the read and returns at once; the request never finishes inside Get(). Local
// reads (plain, file and jar) run in the engine's next Completions phase, on the main thread:
// content files are small, so that costs less than a worker hand-off. An HTTP request finishes
// when the client delivers its response: a 2xx status gives the body, any other status is the
// error "HTTP <code> <reason>" (e.g. "HTTP 404 Not Found"). Either way `completed` is called
// once, on the main thread, when the request is done; errors are reported through error(), never
// thrown. A request still running when its engine shuts down ends with an error, without the
// callback.
//
// Every member is for the main thread (the one that calls Engine::Step).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Engine;
class HttpRequest;
class HttpResponse;

struct WebResult {
  bool ok = false;
  std::vector<std::uint8_t> bytes;
  // Empty when ok.
  std::string error;
};

class WebRequest : public std::enable_shared_from_this<WebRequest> {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // Starts an asynchronous read. The engine keeps the request alive until it is done, so a
  // caller that only wants the `completed` callback may drop the pointer.
  static std::shared_ptr<WebRequest> Get(Engine& engine, std::string url);

  // Reads a plain path, a file URL or a jar URL before returning. HTTP URLs are refused: a
  // network read would stall the frame.
  static WebResult ReadNow(std::string_view url);

  // Whether a plain path or a file URL names something on the local disk (a file or a folder).
  // A jar URL always gives false: this is a file-system check and cannot look inside a package,
  // so packaged content reports "missing" here; read it to find out whether it is there. HTTP
  // URLs and malformed input also give false.
  static bool Exists(std::string_view pathOrUrl);

  WebRequest(Passkey, std::string url);
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  const std::string& url() const { return url_; }
  bool isDone() const { return done_; }
  // The whole resource once done without error; empty before that and on error.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  // bytes() as a string (no decoding: UTF-8 content comes out as UTF-8).
  std::string text() const;
  // Empty while running and on success.
  const std::string& error() const { return error_; }
  // 0 until done, then 1. The HTTP client hands over the body whole, so there are no steps in
  // between.
  float progress() const;

  // Stops the request: it is done at once with the error "request aborted" and `completed` is
  // not called. Does nothing once done.
  void Abort();

  // Called once when the request finishes (not after Abort). An exception it throws is logged.
  std::function<void(WebRequest&)> completed;

 private:
  void StartLocal(Engine& engine);
  void StartHttp(Engine& engine);
  // The final callback of the HTTP transfer.
  void OnHttpEnded(Engine& engine, HttpRequest& http, HttpResponse* response);
  // Runs `work` in the engine's next Completions phase, keeping the request alive until then.
  void RunInNextCompletions(Engine& engine, std::function<void(Engine&)> work);
  // A token whose release ends the request with an error unless it is done by then.
  std::shared_ptr<void> EndIfDropped();
  void Finish(Engine& engine, std::vector<std::uint8_t> bytes, std::string error);

  std::string url_;
  bool done_ = false;
  std::vector<std::uint8_t> bytes_;
  std::string error_;
  float progress_ = 0.0f;
  // The transfer behind an HTTP request, while it runs.
  std::weak_ptr<HttpRequest> http_;
};

}  // namespace engine
