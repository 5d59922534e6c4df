#include "platform/net/web_request.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "platform/core/ascii.h"
#include "platform/core/engine.h"
#include "platform/net/file_url.h"
#include "platform/net/http_client.h"
#include "platform/net/http_request.h"
#include "platform/net/http_response.h"
#include "platform/net/jar_url.h"

#define ENGINE_LOG_DOMAIN "net"

namespace engine {

namespace {

enum class UrlKind { Plain, File, Jar, Http, Unsupported };

struct ClassifiedUrl {
  UrlKind kind = UrlKind::Plain;
  // The scheme as written; empty for a plain path.
  std::string scheme;
};

bool IsAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A scheme is a letter followed by letters, digits, '+', '-' or '.', then ':'. Anything else,
// e.g. "dir/a:b" or "./x", is a plain path.
ClassifiedUrl Classify(std::string_view url) {
  ClassifiedUrl out;
  if (url.empty() || !IsAlpha(url.front())) return out;
  std::size_t i = 1;
  while (i < url.size() &&
         (IsAlpha(url[i]) || IsDigit(url[i]) || url[i] == '+' || url[i] == '-' || url[i] == '.')) {
    ++i;
  }
  if (i >= url.size() || url[i] != ':') return out;
  out.scheme = std::string(url.substr(0, i));
  const std::string lower = engine::AsciiLower(out.scheme);
  if (lower == "file") {
    out.kind = UrlKind::File;
  } else if (lower == "jar") {
    out.kind = UrlKind::Jar;
  } else if (lower == "http" || lower == "https") {
    out.kind = UrlKind::Http;
  } else {
    out.kind = UrlKind::Unsupported;
  }
  return out;
}

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

std::string UnsupportedError(const ClassifiedUrl& c, std::string_view url) {
  return "unsupported URL scheme " + Quoted(c.scheme) + " in " + Quoted(url);
}

// The local path behind a plain path or a file URL.
std::optional<std::string> LocalPath(const ClassifiedUrl& c, std::string_view url,
                                     std::string& error) {
  if (c.kind == UrlKind::File) {
    std::string path;
    if (!FileUrl::ToPath(url, path, error)) return std::nullopt;
    return path;
  }
  if (url.find('\0') != std::string_view::npos) {
    error = "malformed path: NUL character";
    return std::nullopt;
  }
  return std::string(url);
}

WebResult ReadLocal(std::string_view url) {
  WebResult result;
  if (url.empty()) {
    result.error = "empty URL";
    return result;
  }
  const ClassifiedUrl c = Classify(url);
  switch (c.kind) {
    case UrlKind::Plain:
    case UrlKind::File: {
      const std::optional<std::string> path = LocalPath(c, url, result.error);
      if (!path) return result;
      result.ok = FileUrl::ReadFile(*path, result.bytes, result.error);
      return result;
    }
    case UrlKind::Jar: {
      const std::optional<JarUrl> jar = JarUrl::Parse(url, result.error);
      if (!jar) return result;
      result.ok = jar->ReadEntry(result.bytes, result.error);
      return result;
    }
    case UrlKind::Http:
      result.error =
          "cannot read " + Quoted(url) + " synchronously: network reads go through WebRequest::Get";
      return result;
    case UrlKind::Unsupported:
      result.error = UnsupportedError(c, url);
      return result;
  }
  result.error = "malformed URL " + Quoted(url);
  return result;
}

}  // namespace

WebRequest::WebRequest(Passkey, std::string url) : url_(std::move(url)) {}

WebRequest::~WebRequest() = default;

std::shared_ptr<WebRequest> WebRequest::Get(Engine& engine, std::string url) {
  auto request = std::make_shared<WebRequest>(Passkey{}, std::move(url));
  if (Classify(request->url_).kind == UrlKind::Http) {
    request->StartHttp(engine);
  } else {
    request->StartLocal(engine);
  }
  return request;
}

WebResult WebRequest::ReadNow(std::string_view url) {
  return ReadLocal(url);
}

bool WebRequest::Exists(std::string_view pathOrUrl) {
  if (pathOrUrl.empty()) return false;
  const ClassifiedUrl c = Classify(pathOrUrl);
  // Jar URLs are "missing" on purpose: see the header.
  if (c.kind != UrlKind::Plain && c.kind != UrlKind::File) return false;
  std::string error;
  const std::optional<std::string> path = LocalPath(c, pathOrUrl, error);
  if (!path) return false;
  std::error_code ec;
  return std::filesystem::exists(*path, ec);
}

std::string WebRequest::text() const {
  return std::string(bytes_.begin(), bytes_.end());
}

float WebRequest::progress() const {
  return done_ ? 1.0f : progress_;
}

void WebRequest::Abort() {
  if (done_) return;
  done_ = true;
  bytes_.clear();
  error_ = "request aborted";
  completed = nullptr;
  if (auto http = http_.lock()) http->Abort();
  http_.reset();
}

void WebRequest::StartLocal(Engine& engine) {
  RunInNextCompletions(engine, [this](Engine& e) {
    WebResult result = ReadLocal(url_);
    Finish(e, std::move(result.bytes), std::move(result.error));
  });
}

void WebRequest::StartHttp(Engine& engine) {
  // The client holds the HTTP request until its final callback; this request only watches it,
  // so no cycle outlives the client.
  auto http = HttpRequest::Make(url_, HttpMethod::Get,
                                [self = shared_from_this(), e = &engine, guard = EndIfDropped()](
                                    HttpRequest& r, HttpResponse* response) {
                                  if (IsFinalState(r.State())) self->OnHttpEnded(*e, r, response);
                                });
  http_ = http;
  engine.Service<HttpClient>().Send(std::move(http));
}

void WebRequest::OnHttpEnded(Engine& engine, HttpRequest& http, HttpResponse* response) {
  http_.reset();
  if (done_) return;
  switch (http.State()) {
    case HttpRequestState::Finished:
      if (response == nullptr) {
        Finish(engine, {}, "HTTP request finished without a response");
      } else if (!response->IsSuccess()) {
        std::string error = "HTTP " + std::to_string(response->StatusCode);
        if (!response->Message.empty()) error += " " + response->Message;
        Finish(engine, {}, std::move(error));
      } else {
        Finish(engine, response->Data(), {});
      }
      return;
    case HttpRequestState::ConnectionTimedOut:
      Finish(engine, {}, "HTTP connection timed out: " + http.Exception());
      return;
    case HttpRequestState::TimedOut:
      Finish(engine, {}, "HTTP request timed out: " + http.Exception());
      return;
    case HttpRequestState::Aborted:
      Finish(engine, {}, "request aborted");
      return;
    default:
      Finish(engine, {}, "HTTP request failed: " + http.Exception());
      return;
  }
}

void WebRequest::RunInNextCompletions(Engine& engine, std::function<void(Engine&)> work) {
  // The hook holds the request, so it lives until the work ran (or the engine went away). Hooks
  // added while a phase runs wait for the next frame's pass, so this never runs inside Get().
  auto hookId = std::make_shared<Engine::HookId>(0);
  *hookId = engine.AddHook(FramePhase::Completions,
                           [self = shared_from_this(), hookId, guard = EndIfDropped(),
                            work = std::move(work), e = &engine] {
                             e->RemoveHook(*hookId);
                             if (!self->done_) work(*e);
                           });
}

std::shared_ptr<void> WebRequest::EndIfDropped() {
  // Stored with the hook or the transfer callback that is to finish the request. If that goes
  // away unrun (the engine shut down first), the request ends with an error rather than staying
  // open for ever. `completed` is not called then: what it would use may be gone with the engine.
  return std::shared_ptr<void>(nullptr, [weak = weak_from_this()](void*) {
    const std::shared_ptr<WebRequest> self = weak.lock();
    if (!self || self->done_) return;
    self->done_ = true;
    self->progress_ = 1.0f;
    self->error_ = "engine shut down before the request finished";
    self->completed = nullptr;
  });
}

void WebRequest::Finish(Engine& engine, std::vector<std::uint8_t> bytes, std::string error) {
  if (done_) return;
  done_ = true;
  progress_ = 1.0f;
  if (error.empty()) {
    bytes_ = std::move(bytes);
  } else {
    error_ = std::move(error);
  }
  // Moved out first: it runs once, and a callback holding the request no longer keeps it alive.
  std::function<void(WebRequest&)> callback = std::move(completed);
  completed = nullptr;
  if (!callback) return;
  try {
    callback(*this);
  } catch (const std::exception& ex) {
    ENGINE_LOG_EXCEPTION(engine.log(), "web request completion for '{}' failed: {}", url_,
                         ex.what());
  }
}

}  // namespace engine
