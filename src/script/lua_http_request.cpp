#include "script/lua_http_request.h"

#include <utility>

#include "platform/net/http_client.h"
#include "platform/net/http_request.h"

LuaHttpRequest::LuaHttpRequest(engine::Engine& engine, std::string url, std::string_view method,
                               engine::ScriptFunction func)
    : engine_(engine) {
  const engine::HttpMethod kind =
      method == "post" ? engine::HttpMethod::Post : engine::HttpMethod::Get;
  request = engine::HttpRequest::Make(
      std::move(url), kind,
      [func = std::move(func)](engine::HttpRequest& done, engine::HttpResponse* response) mutable {
        if (!engine::IsFinalState(done.State())) return;
        if (response != nullptr) {
          std::string body = response->DataAsText();
          if (!body.empty()) func.CallOnce({engine::Value(std::move(body))});
        }
        // The request is over: no later call can come, so the script function is let go now
        // rather than when the request object is collected.
        func.Release();
      });
}

void LuaHttpRequest::AddHeader(std::string k, std::string v) {
  request->SetHeader(std::move(k), std::move(v));
}

void LuaHttpRequest::AddField(std::string k, std::string v) {
  request->AddField(std::move(k), std::move(v));
}

void LuaHttpRequest::Do() {
  engine_.Service<engine::HttpClient>().Send(request);
}
