#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/script/script_function.h"

namespace engine {
class Engine;
class HttpRequest;
}  // namespace engine

// A small HTTP request for scripts: a GET, or a POST with form fields, whose answer is handed
// to a script callback.
//
// When the request finishes with a response whose body text is not empty, `func` is called once
// with that text. A failed request, an empty body or no callback calls nothing; either way the
// callback is released when the request ends, so it is called at most once.
class LuaHttpRequest {
 public:
  // A POST when `method` is exactly "post" (case-sensitive: "POST" sends a GET), otherwise a
  // GET, for `url`.
  LuaHttpRequest(engine::Engine& engine, std::string url, std::string_view method = "get",
                 engine::ScriptFunction func = {});

  void AddHeader(std::string k, std::string v);
  // Form fields make the body of a POST; a GET ignores them.
  void AddField(std::string k, std::string v);
  // Sends through the engine's HTTP client; the callback comes in a later frame.
  void Do();

  // The request object of the HTTP client.
  std::shared_ptr<engine::HttpRequest> request;

 private:
  engine::Engine& engine_;
};
