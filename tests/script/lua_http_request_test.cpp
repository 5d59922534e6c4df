// LuaHttpRequest against a server in memory: the method rule, fields and headers, and the script
// callback that is called at most once and only with a body.

#include "script/lua_http_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/http_client.h"
#include "platform/net/http_request.h"
#include "platform/net/memory_http_transport.h"
#include "platform/script/lua_state.h"
#include "support/test_engine.h"

namespace {

using engine::testing::TestEngine;

// The form fields of a URL-encoded body as "k=v;..." in their order.
std::string DecodedFields(const std::string& body) {
  // Equals signs are copied as they are and every field ends in a semicolon, so "a=1&b=x+y"
  // becomes "a=1;b=x y;". An empty body gives an empty string.
  std::string out;
  std::size_t at = 0;
  while (at < body.size()) {
    // When no ampersand is left, find returns npos, the largest size_t, and min turns it into the
    // end of the body.
    const std::size_t end = std::min(body.find('&', at), body.size());
    for (std::size_t i = at; i < end; ++i) {
      if (body[i] == '+') {
        out += ' ';
      } else if (body[i] == '%' && i + 2 < end) {
        // Two hex digits make one byte: "%20" is 32, a space. An escape cut off by the end of the
        // field fails the length check above and is copied unchanged.
        out += static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += body[i];
      }
    }
    out += ';';
    // Steps over the ampersand. After the last field this lands one past the end, which stops the
    // loop.
    at = end + 1;
  }
  return out;
}

// A server answering from memory, on the frame after each request. "/echo" answers
// "<method> <form fields as k=v;...> <X-Token header>", "/empty" answers an empty body; once
// stopped, every request is refused.
class EchoServer {
 public:
  EchoServer() {
    // The handler captures this and reads stopped_ on every request, so Stop affects requests
    // answered after it. The server object must outlive the use of its transport.
    transport_->SetHandler([this](const engine::HttpJob& job) {
      if (stopped_) {
        return engine::MemoryHttpAnswer::Failure(engine::HttpRequestState::Error,
                                                 "connection refused: echo.test:80");
      }
      if (job.url == Url("/empty")) return engine::MemoryHttpAnswer::Ok("");
      if (job.url != Url("/echo")) return engine::MemoryHttpAnswer::Status(404);
      std::string token;
      for (const auto& [name, value] : job.headers) {
        // Names are compared exactly, case included, and a repeated header leaves its last value.
        if (name == "X-Token") token = value;
      }
      const bool post = job.method == engine::HttpMethod::Post;
      // Both separating spaces are written even when a part is empty. A GET without a token
      // therefore answers "GET" and two spaces, which the tests expect literally.
      return engine::MemoryHttpAnswer::Ok(std::string(post ? "POST" : "GET") + " " +
                                          (post ? DecodedFields(job.body) : "") + " " + token);
    });
  }
  const std::shared_ptr<engine::MemoryHttpTransport>& transport() const { return transport_; }
  void Stop() { stopped_ = true; }
  std::string Url(const std::string& path) const { return "http://echo.test" + path; }

 private:
  std::shared_ptr<engine::MemoryHttpTransport> transport_ =
      std::make_shared<engine::MemoryHttpTransport>();
  bool stopped_ = false;
};

class LuaHttpRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Puts the client that talks to the in-memory server in place before any request is made, so
    // the tests need no network.
    engine->SetService(std::make_shared<engine::HttpClient>(*engine, server.transport()));
    ASSERT_TRUE(state.DoString(
        "bodies = {}\n"
        "function OnBody(text) bodies[#bodies + 1] = text end\n"
        "function Bodies() return #bodies .. ':' .. table.concat(bodies, '|') end\n"));
  }
  // Frames until the HTTP client has delivered everything (a few frames).
  bool StepUntilDelivered() {
    // The limit of ten frames turns a request that is never answered into a failed check instead
    // of an endless loop. The steps pass zero time because delivery needs frames, not elapsed
    // time.
    for (int i = 0; i < 10 && client().pending() > 0; ++i) engine->Step(0.0);
    return client().pending() == 0;
  }
  engine::HttpClient& client() { return engine->Service<engine::HttpClient>(); }
  // "<count>:<bodies joined with '|'>" of what the script callback got.
  std::string Bodies() {
    // A failed call, an empty result or a value that is not a string gives a marker text, so the
    // comparison in the test fails with something readable.
    std::optional<engine::ValueList> r = state.CallFunction("Bodies", {});
    if (!r || r->empty() || r->front().get_if<std::string>() == nullptr) return "<unreadable>";
    return *r->front().get_if<std::string>();
  }

  // Order matters: the state is built from the engine, and members are destroyed in reverse, so
  // the state goes first and the server, which the transport's handler points to, goes last.
  EchoServer server;
  TestEngine engine;
  engine::LuaState state{*engine};
};

struct MethodCase {
  const char* method;
  const char* answer;
};

TEST_F(LuaHttpRequestTest, OnlyLowerCasePostSendsAPostWithItsFields) {
  const MethodCase cases[] = {
      {"post", "POST a=1;b=x y; t-1"},
      {"POST", "GET  t-1"},
      {"get", "GET  t-1"},
      {"Post", "GET  t-1"},
  };
  std::string expected;
  // Each request is delivered before the next is made, which fixes the order of the collected
  // bodies.
  for (const MethodCase& c : cases) {
    LuaHttpRequest request(*engine, server.Url("/echo"), c.method, state.GetFunction("OnBody"));
    // The string_view makes this compare text; a plain == on two C strings would compare pointers.
    EXPECT_EQ(request.request->Method(), std::string_view(c.method) == "post"
                                             ? engine::HttpMethod::Post
                                             : engine::HttpMethod::Get);
    request.AddField("a", "1");
    request.AddField("b", "x y");
    request.AddHeader("X-Token", "t-1");
    request.Do();
    ASSERT_TRUE(StepUntilDelivered()) << c.method;
    expected += (expected.empty() ? "" : "|") + std::string(c.answer);
  }
  // The count in front shows that four requests gave four callbacks, one apiece.
  EXPECT_EQ(Bodies(), "4:" + expected);
}

TEST_F(LuaHttpRequestTest, TheCallbackComesOnceWithABodyAndIsReleasedEitherWay) {
  // Three separate handles to the same Lua function, so that valid() can show the release for each
  // request on its own.
  engine::ScriptFunction withBody = state.GetFunction("OnBody");
  engine::ScriptFunction forEmpty = state.GetFunction("OnBody");
  engine::ScriptFunction forFailure = state.GetFunction("OnBody");
  LuaHttpRequest answered(*engine, server.Url("/echo"), "get", withBody);
  LuaHttpRequest empty(*engine, server.Url("/empty"), "get", forEmpty);
  LuaHttpRequest noCallback(*engine, server.Url("/echo"));
  answered.Do();
  empty.Do();
  noCallback.Do();
  ASSERT_TRUE(StepUntilDelivered());
  // Extra frames after delivery give a repeated callback the chance to show up in the count.
  for (int i = 0; i < 5; ++i) engine->Step(0.1);
  // Three requests completed but one body arrived: the empty answer was skipped and the third
  // request had no callback.
  EXPECT_EQ(Bodies(), "1:GET  ");
  EXPECT_EQ(answered.request->State(), engine::HttpRequestState::Finished);
  // The empty answer still counts as finished, so its callback was held back for lack of a body
  // and not because of an error.
  EXPECT_EQ(empty.request->State(), engine::HttpRequestState::Finished);
  EXPECT_FALSE(withBody.valid());
  EXPECT_FALSE(forEmpty.valid());

  // A request that fails (the server refuses it) calls nothing.
  const std::string url = server.Url("/echo");
  server.Stop();
  LuaHttpRequest failed(*engine, url, "get", forFailure);
  failed.Do();
  ASSERT_TRUE(StepUntilDelivered());
  EXPECT_NE(failed.request->State(), engine::HttpRequestState::Finished);
  EXPECT_EQ(Bodies(), "1:GET  ");
  // The handle is released although the callback never ran, so a failed request does not keep the
  // Lua function alive.
  EXPECT_FALSE(forFailure.valid());
}

}  // namespace
