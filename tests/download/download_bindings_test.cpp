// The download classes driven from Lua, as game scripts call them.

#include "download/download_bindings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "download_fixture.h"
#include "platform/script/lua_state.h"

namespace download_test {
namespace {

// Runs Lua chunks that call the download classes through their bindings, then checks the outcome
// from C++. The chunks start requests whose callbacks write into a global Lua table, the tests
// step the engine until the table shows the results, and Global, Text and Number read them back.
// Those readers depend on a Lua function named Read, which a chunk must define first. The second
// test keeps its checks inside the chunk, where a failed Lua assert makes Run return false.
class DownloadBindingsTest : public DownloadFixture {
 protected:
  // The base set-up comes first because the Lua state is built from the engine. The bindings are
  // registered before Start, so they exist by the time a chunk runs.
  void SetUp() override {
    DownloadFixture::SetUp();
    lua = std::make_unique<engine::LuaState>(*engine);
    RegisterDownloadBindings(*lua);
    lua->Start();
  }
  // Reverse order of SetUp: the Lua state goes before the fixture it was built on is torn down.
  void TearDown() override {
    lua.reset();
    DownloadFixture::TearDown();
  }
  // Runs the chunk; false (with the logged error) when it raised.
  bool Run(const std::string& code) { return lua->DoString(code, "=download_test"); }
  // Evaluates an expression through Read; "r.ok", for example, runs the chunk "return r.ok". A
  // failed call and a nil result both come back as an empty Value, so the two cannot be told apart
  // here.
  engine::Value Global(const std::string& expression) {
    auto results = lua->CallFunction("Read", {engine::Value(expression)});
    return results && !results->empty() ? results->front() : engine::Value();
  }
  // Returns a visible marker for a non-string, so a failed comparison shows the wrong type and not
  // an empty text.
  std::string Text(const std::string& expression) {
    const engine::Value v = Global(expression);
    const auto* s = v.get_if<std::string>();
    return s ? *s : "<not a string>";
  }
  // Accepts either numeric form, and a double loses its fraction. The fallback -999 differs from
  // the values that the tests expect, including the legitimate -1 and 0.
  std::int64_t Number(const std::string& expression) {
    engine::Value v = Global(expression);
    if (const auto* i = v.get_if<std::int64_t>()) return *i;
    if (const auto* d = v.get_if<double>()) return static_cast<std::int64_t>(*d);
    return -999;
  }

  std::unique_ptr<engine::LuaState> lua;
};

// Three requests run side by side: one succeeds, one ends in a 404, and one has a success callback
// that raises an error.
TEST_F(DownloadBindingsTest, GetCallsTheLuaSuccessFailureAndProgressFunctions) {
  server.Serve("lua.zip", ServedFile{400'000});
  ASSERT_TRUE(
      Run("function Read(e) return loadstring('return ' .. e)() end\n"
          "r = { steps = 0, last = -1, errCalls = 0 }\n"
          "local base = '" +
          server.Base() +
          "'\n"
          "local a = AssetsManager.Instance\n"
          "a:Get(base, 'files/lua.zip', a.defaultPriority,\n"
          "  function(e) r.ok = e.WorkerID; r.path = e.LocalPath; r.size = e.TotalSize end,\n"
          "  function(e) r.wrong = e.Error.ErrorMsg end,\n"
          "  function(p) r.steps = r.steps + 1; assert(p.Progress > r.last); r.last = p.Progress;\n"
          "    r.total = p.TotalSize end)\n"
          "a:Get(base, 'status/404', 100, function(e) r.wrong = 'success' end,\n"
          "  function(e) r.failMsg = e.Error.ErrorMsg; r.failType = e.Error.Type;\n"
          "    r.failUrl = e.Url end)\n"
          "a:Get(base, 'files/broken.txt', 100, function(e) r.errCalls = r.errCalls + 1;\n"
          "  error('script broke') end)\n"));
  // The chunk has only queued the requests, so the callbacks need engine steps. The comparison
  // with true also holds off while a field is still nil.
  ASSERT_TRUE(StepUntil([&] {
    return Global("r.ok ~= nil and r.failMsg ~= nil and r.errCalls > 0") == engine::Value(true);
  }));
  // These extra steps would let the raising callback run a second time if its event were kept. A
  // C++ handler that throws is called again on the next update, but a Lua one must stay at one
  // call.
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_GE(Number("r.ok"), 1);
  EXPECT_EQ(Number("r.size"), 400'000);
  EXPECT_EQ(Text("r.path"), assets->GetFilePathFromStorage("files/lua.zip"));
  // The progress callback asserts in Lua that the percentage strictly rises, starting from -1, so
  // a repeated value would raise an error there.
  EXPECT_GT(Number("r.steps"), 0);
  EXPECT_EQ(Number("r.total"), 400'000);
  EXPECT_EQ(Text("r.failMsg"), "Status Code: 404-Not Found Message: body of 404");
  EXPECT_EQ(Number("r.failType"), -1);
  EXPECT_EQ(Text("r.failUrl"), server.Url("status/404"));
  // Still nil, so neither the failure callback of the good download nor the success callback of
  // the 404 ran.
  EXPECT_EQ(Global("r.wrong"), engine::Value());
  // A Lua error in a callback is logged with its traceback and the event counts as delivered.
  EXPECT_EQ(Number("r.errCalls"), 1);
  std::vector<LogLine> broke;
  for (const LogLine& line : log) {
    if (line.message.find("script broke") != std::string::npos) broke.push_back(line);
  }
  ASSERT_EQ(broke.size(), 1u);
  EXPECT_EQ(broke[0].level, engine::LogLevel::Error);
  EXPECT_NE(broke[0].stackTrace.find("traceback"), std::string::npos) << broke[0].stackTrace;
  // Served from the storage at once: WorkerID -1, TotalSize 0.
  ASSERT_TRUE(Run("AssetsManager.Instance:Get('" + server.Base() +
                  "', 'files/lua.zip', 100, function(e) r.cached = e.WorkerID; r.cachedSize = "
                  "e.TotalSize end)"));
  // Read without stepping the engine, so the callback must have run inside the Lua call to Get.
  EXPECT_EQ(Number("r.cached"), -1);
  EXPECT_EQ(Number("r.cachedSize"), 0);
}

TEST_F(DownloadBindingsTest, RecordsStoragesAndQueriesFromLua) {
  const std::string dir = TempPath("luastore");
  // The five bytes written here are the 5 that the chunk expects as both info.size and
  // CurrentSpace. The file is looked up as 'k', its name without the extension.
  WriteFile(dir + "/k.bin", "12345");
  // The first record tests the percentage: 25000000 of 30000000 is 83.3, cut to 83. Multiplying
  // 25000000 by 100 first would give 2500000000, beyond a 32-bit int's limit of 2147483647. The
  // queued download is queried within the same chunk, before an update can start it, so its state
  // is Waiting.
  ASSERT_TRUE(
      Run("local f = DownloadFailedEventArg(1, 'u', 'l', 25000000, 30000000,\n"
          "  DownloadErrorInfo(DownloadErrorType.Other, 'm', ''))\n"
          "assert(f.Progress == 83 and f.DownloadSize == 25000000 and f.Error.ErrorMsg == 'm')\n"
          "assert(DownloadSuccessedEventArg(2, 'u', 'l', 0).Progress == 100)\n"
          "assert(WorkerState.Failed == 5 and WorkerState.Paused == 1)\n"
          "local s = FileStorage('Mine', 10)\n"
          "s:Create('" +
          dir +
          "')\n"
          "local ok, info = s:TryGet('k')\n"
          "assert(ok == true and info.size == 5 and info.path == '" +
          dir +
          "/k.bin')\n"
          "local no, none = s:TryGet('missing')\n"
          "assert(no == false and none == nil)\n"
          "assert(s.Name == 'Mine' and s.Space == 10 and s.CurrentSpace == 5)\n"
          "local known, q = DownloadManager.Instance:QueryDownloadState('http://nowhere/x')\n"
          "assert(known == false and q == nil)\n"
          "local id = DownloadManager.Instance:Download('" +
          server.Base() + "', 'files/q.txt', '" + TempPath("q.txt") +
          "', 7, nil, nil, nil)\n"
          "local found, state = DownloadManager.Instance:QueryDownloadState('" +
          server.Url("files/q.txt") +
          "')\n"
          "assert(found and state.WorkID == id and state.Priority == 7 and state.State == "
          "WorkerState.Waiting)\n"
          "assert(AssetsManager.StorageName == 'AssetsStorage')\n"
          "assert(AssetsManager.Instance.assetsStorage.Directory == '" +
          assets->assetsStorage->Directory() + "')\n"));
  EXPECT_TRUE(LogLinesWith("assert").empty());
}

}  // namespace
}  // namespace download_test
