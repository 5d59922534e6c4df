// LuaHttpRequest against a loopback server: the method rule, fields and headers, and the script
// callback that is called at most once and only with a body.

#include "script/lua_http_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/http_client.h"
#include "platform/net/http_request.h"
#include "platform/script/lua_state.h"
#include "support/test_engine.h"

namespace {

using namespace std::chrono_literals;
using engine::testing::TestEngine;

// A loopback server on an ephemeral port for the test's lifetime. "/echo" answers
// "<method> <form fields as k=v;...> <X-Token header>", "/empty" answers an empty body.
class EchoServer {
 public:
  // The port is bound before the thread starts, so `port_` is written before another thread runs
  // and Url is valid as soon as the constructor returns. The wait is bounded at 2000 sleeps of 1
  // ms; if the server has not come up by then, running() is false and SetUp fails the test.
  EchoServer() {
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      std::string fields;
      for (const auto& [k, v] : req.params) fields += k + "=" + v + ";";
      res.set_content(req.method + " " + fields + " " + req.get_header_value("X-Token"),
                      "text/plain");
    };
    server_.Get("/echo", echo);
    server_.Post("/echo", echo);
    server_.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("", "text/plain");
    });
    // A short keep-alive limits how long Stop can wait in join for a connection left idle by the
    // client.
    server_.set_keep_alive_timeout(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 2000 && !server_.is_running(); ++i) std::this_thread::sleep_for(1ms);
  }
  ~EchoServer() { Stop(); }
  // May be called more than once: after the first join the thread is no longer joinable, so the
  // destructor does nothing when a test has already stopped the server. The stop has to precede
  // the join, which would otherwise wait for a loop that does not end.
  void Stop() {
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }
  // Binding reports failure with a negative port, hence the check on the port as well.
  bool running() const { return port_ > 0 && server_.is_running(); }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

class LuaHttpRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.running());
    // The bodies are collected in Lua and returned as one string, so the C++ side can check count,
    // order and content in a single comparison.
    ASSERT_TRUE(state.DoString(
        "bodies = {}\n"
        "function OnBody(text) bodies[#bodies + 1] = text end\n"
        "function Bodies() return #bodies .. ':' .. table.concat(bodies, '|') end\n"));
  }
  // Frames until the HTTP client has delivered everything, bounded in real time.
  bool StepUntilDelivered() {
    // A step of 0.0 lets the engine run a frame without advancing its clock, while the sleep gives
    // the network threads real time. After 5000 rounds the loop gives up and the result is false.
    for (int i = 0; i < 5000 && client().pending() > 0; ++i) {
      engine->Step(0.0);
      std::this_thread::sleep_for(1ms);
    }
    return client().pending() == 0;
  }
  engine::HttpClient& client() { return engine->Service<engine::HttpClient>(); }
  // "<count>:<bodies joined with '|'>" of what the script callback got.
  std::string Bodies() {
    std::optional<engine::ValueList> r = state.CallFunction("Bodies", {});
    // The fallback text has no "<count>:" prefix, so it cannot equal an expected result.
    if (!r || r->empty() || r->front().get_if<std::string>() == nullptr) return "<unreadable>";
    return *r->front().get_if<std::string>();
  }

  // Members are destroyed in reverse order: the Lua state goes before the engine it was built
  // from, and the server outlives both.
  EchoServer server;
  TestEngine engine;
  engine::LuaState state{*engine};
};

struct MethodCase {
  const char* method;
  const char* answer;
};

TEST_F(LuaHttpRequestTest, OnlyLowerCasePostSendsAPostWithItsFields) {
  // The answers for the GET cases have two spaces because the field part between them is empty:
  // fields added to a GET are not sent, though the header is. In the POST case "x y" shows that a
  // space survives form encoding.
  const MethodCase cases[] = {
      {"post", "POST a=1;b=x y; t-1"},
      {"POST", "GET  t-1"},
      {"get", "GET  t-1"},
      {"Post", "GET  t-1"},
  };
  std::string expected;
  for (const MethodCase& c : cases) {
    LuaHttpRequest request(*engine, server.Url("/echo"), c.method, state.GetFunction("OnBody"));
    EXPECT_EQ(request.request->Method(), std::string_view(c.method) == "post"
                                             ? engine::HttpMethod::Post
                                             : engine::HttpMethod::Get);
    request.AddField("a", "1");
    request.AddField("b", "x y");
    request.AddHeader("X-Token", "t-1");
    request.Do();
    ASSERT_TRUE(StepUntilDelivered()) << c.method;
    // The Lua table keeps growing over the loop, so the expected text is joined the same way and
    // compared once at the end.
    expected += (expected.empty() ? "" : "|") + std::string(c.answer);
  }
  EXPECT_EQ(Bodies(), "4:" + expected);
}

TEST_F(LuaHttpRequestTest, TheCallbackComesOnceWithABodyAndIsReleasedEitherWay) {
  // Three separate handles to the same Lua function, so the release can be checked for each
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
  // Extra frames after delivery, in which a callback that fired twice would show up.
  for (int i = 0; i < 5; ++i) engine->Step(0.1);
  // One body for three requests: the empty answer and the request without a callback add nothing.
  // The text ends in two spaces because both the fields and the token are empty.
  EXPECT_EQ(Bodies(), "1:GET  ");
  EXPECT_EQ(answered.request->State(), engine::HttpRequestState::Finished);
  EXPECT_EQ(empty.request->State(), engine::HttpRequestState::Finished);
  // The test still holds these handles, yet they become invalid, so releasing the function takes
  // effect for every handle that shares it. The empty answer releases its callback without having
  // called it.
  EXPECT_FALSE(withBody.valid());
  EXPECT_FALSE(forEmpty.valid());

  // A request that fails (nothing listens any more) calls nothing.
  const std::string url = server.Url("/echo");
  // The URL was built beforehand, so the request goes to a port that was real a moment ago and now
  // refuses connections.
  server.Stop();
  LuaHttpRequest failed(*engine, url, "get", forFailure);
  failed.Do();
  ASSERT_TRUE(StepUntilDelivered());
  // The precise failure state is left open, as it depends on how the connection breaks.
  EXPECT_NE(failed.request->State(), engine::HttpRequestState::Finished);
  EXPECT_EQ(Bodies(), "1:GET  ");
  EXPECT_FALSE(forFailure.valid());
}

}  // namespace
