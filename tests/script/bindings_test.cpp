// The shell's bindings driven from Lua, the way game scripts call them: a table of good calls
// (with their asserts in Lua) and of bad calls (with the error they must raise) per folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/shell/script_registrars.h"
#include "boot/game_manager.h"
#include "common/app_const.h"
#include "diagnostics/crypt_util.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/script/lua_state.h"
#include "platform/ui/text.h"
#include "script/lua_manager.h"
#include "shell_lua_fixture.h"
#include "support/test_engine.h"
#include "ui/roll_num.h"
#include "ui/timer_tools.h"

namespace {

using ::testing::HasSubstr;

using engine::testing::BadCall;

// The shell's bindings; each test puts the server base URL back.
class BindingsTest : public engine::testing::ShellLuaFixture {
 protected:
  // The server address is a static of AppConst, so it outlives the fixture object. A test that
  // points it elsewhere would leak the change into the next test without this write.
  void TearDown() override {
    ShellLuaFixture::TearDown();
    AppConst::HTTP_SERVER_IP = savedServer;
  }

  // Copied while the fixture object is built, before SetUp and the test body, so it holds the
  // value from before the test touched it. GoogleTest builds a fresh fixture per test, so the copy
  // is taken anew.
  std::string savedServer = AppConst::HTTP_SERVER_IP;
};

// ---- script ----

TEST_F(BindingsTest, UtilGoodCalls) {
  // The asserts pin edge behaviour as well as results. Uid gives the text after the last
  // underscore, or the whole string when there is none. Float rounds to two decimals: 1.239 must
  // land between 1.2399 and 1.2401, so it becomes 1.24. Random with whole numbers excludes the
  // upper bound, so Random(1, 4) gives 1, 2 or 3, while the fractional form may reach its upper
  // bound. A nil string has length 0, and listing a folder that does not exist gives an empty
  // table.
  Run(R"(
    assert(Util.md5("") == "d41d8cd98f00b204e9800998ecf8427e")
    assert(Util.md5("abc") == "900150983cd24fb0d6963f7d28e17f72")
    assert(Util.Uid("a_b_c") == "c")
    assert(Util.Uid("plain") == "plain")
    assert(Util.Int(2.5) == 2 and Util.Int("41") == 41 and Util.Int(true) == 1)
    assert(Util.Float(1.239) > 1.2399 and Util.Float(1.239) < 1.2401)
    for _ = 1, 50 do
      local i = Util.Random(1, 4)
      assert(i >= 1 and i < 4 and i == math.floor(i))
      local f = Util.Random(0.5, 0.75)
      assert(f >= 0.5 and f <= 0.75)
    end
    assert(Util.StringStartsWith("coin pusher", "coin"))
    assert(not Util.StringEndsWith("coin pusher", "coin"))
    assert(Util.StringContains("coin pusher", "n p"))
    assert(Util.GetStringLength(nil) == 0 and Util.GetStringLength("ab") == 2)
    assert(Util.GetRootDirectory("/a/b") == "/" and Util.GetRootDirectory("a/b") == "")
    assert(Util.IsPathRootedOnAndroidAssert("jar:file:///x") == true)
    assert(Util.CheckEnvironment() == true)
    assert(Util.from_ticks == 621355968000000000)
    assert(type(Util.GetTime()) == "number" and Util.GetTime() > 1.5e12)
    local dataPath = Util.DataPath
    assert(dataPath:sub(-1) == "/")
    assert(Util.DataPathURL == "file:///" .. dataPath)
    assert(type(Util.NetAvailable) == "boolean" and type(Util.IsWifi) == "boolean")
    assert(Util.Child(nil, "a") == nil)
    assert(Util.GetFilePrefix() == "file://")
    Util.luaPaths = {"a", "b"}
    assert(#Util.luaPaths == 2 and Util.luaPaths[2] == "b")
    assert(#Util.GetAllFiles("/no/such/folder") == 0)
  )");
}

TEST_F(BindingsTest, UtilBadCallsNameTheMember) {
  // Each pair holds a Lua chunk and a fragment of the error it must raise. Fragments stop early,
  // as in "(string expected", so the rest of the wording may change without breaking the test. The
  // rows mix causes: a wrong argument type, a pair of types that fits no overload, a write to a
  // read-only member, and errors raised by the called function itself.
  ExpectFailures({
      {"Util.md5(nil)", "bad argument #1 to 'Util.md5' (string expected"},
      {"Util.Uid({})", "'Util.Uid'"},
      {"Util.Random('a', 1)", "no form of 'Util.Random' takes (string, number)"},
      {"Util.DataPath = '/tmp/'", "'DataPath' of Util is read-only"},
      {"Util.from_ticks = 0", "'from_ticks' of Util is read-only"},
      {"Util.md5file('/no/such/file')", "md5file() fail, error:"},
      {"Util.CrashTest()", "null"},
      {"Util.ChangeLayer(1, 2, '')", "'Util.ChangeLayer'"},
  });
}

TEST_F(BindingsTest, LuaHttpRequestIsMadeAndFilledFromLua) {
  // Nothing here calls Do, so no request is sent and the callback leaves got at nil. Both ways of
  // making a request are covered, the call on the class itself and New. After the assignment plain
  // and req refer to the same inner request, which is why plain then reports the answer address.
  Run(R"(
    local got
    local req = LuaHttpRequest("http://127.0.0.1:9/answer", "post", function(text) got = text end)
    req:AddHeader("X-Token", "t")
    req:AddField("k", "v")
    assert(req.request ~= nil and req.request.Uri == "http://127.0.0.1:9/answer")
    local plain = LuaHttpRequest.New("http://127.0.0.1:9/plain")
    assert(plain.request.Uri == "http://127.0.0.1:9/plain")
    -- The request object can be handed from one script request to another, or dropped.
    plain.request = req.request
    assert(plain.request.Uri == "http://127.0.0.1:9/answer")
    plain.request = nil
    assert(plain.request == nil)
    assert(got == nil)
  )");
  // Construction errors name LuaHttpRequest.New even when the script calls the class directly. The
  // AddHeader row passes a name without a value, and the last row assigns a number where a request
  // object or nil is accepted.
  ExpectFailures({
      {"LuaHttpRequest(nil)", "bad argument #1 to 'LuaHttpRequest.New' (string expected"},
      {"LuaHttpRequest('u', 'get', 5)", "'LuaHttpRequest.New'"},
      {"local r = LuaHttpRequest('u') r:AddHeader('k')", "'LuaHttpRequest:AddHeader'"},
      {"local r = LuaHttpRequest('u') r.request = 3", "LuaHttpRequest:request"},
  });
}

TEST_F(BindingsTest, LuaManagerCallsIntoItsOwnState) {
  engine::SceneObject& host = engine->CreateObject("GameManager");
  LuaManager& manager = host.AddComponent<LuaManager>();
  ASSERT_NE(manager.lua(), nullptr);
  // The manager brings its own Lua state, separate from the fixture's lua. The chunks and failures
  // below therefore name this state explicitly; the fixture's state would know neither mgr nor the
  // functions defined here.
  engine::LuaState& state = *manager.lua();
  state.Start();
  // The manager is published into the state it owns, so mgr:CallFunction re-enters a state that is
  // already running the chunk. The test covers that nesting.
  SetGlobal(state, "mgr", &manager);
  // CallFunction has two forms. With a table, the entries become the arguments and the results
  // come back as a table: Add with {2, 3} gives {5, "sum"}. With loose arguments the function runs
  // for its effect and nil comes back, which is why Pair stores what it got in globals. A missing
  // function gives nil and a missing script gives false, so neither raises an error.
  Run(state, R"(
    function Add(a, b) return a + b, "sum" end
    local results = mgr:CallFunction("Add", {2, 3})
    assert(results[1] == 5 and results[2] == "sum")
    assert(mgr:CallFunction("Missing", {}) == nil)
    function Pair(a, b) pairA, pairB = a, b end
    assert(mgr:CallFunction("Pair", "x", 7) == nil)
    assert(pairA == "x" and pairB == 7)
    local before = collectgarbage("count")
    mgr:LuaGC()
    assert(mgr.lua ~= nil and mgr.lua == mgr.lua)
    assert(mgr:DoFile("no_such_script") == false)
  )");
  // A name with no further argument, or here a lone number, must fit one of the overloads; the
  // number fits none, so the error speaks of forms and not of one bad argument.
  EXPECT_THAT(Fail(state, "mgr:CallFunction(1)"),
              HasSubstr("no form of 'LuaManager:CallFunction'"));
  EXPECT_THAT(Fail(state, "mgr.lua = 5"), HasSubstr("LuaManager:lua"));
}

// ---- boot ----

TEST_F(BindingsTest, AppConstReadsWritesAndRefusesConstants) {
  // The chunk leaves the server address on the test value on purpose, because the C++ check below
  // reads it. Adid is put back by hand, since TearDown restores the server address and nothing
  // else. DecompressStr is indexed from 1 in Lua, so [2] is its second entry.
  Run(R"(
    assert(AppConst.HTTP_SERVER_IP == AppConst.HTTP_SERVER_IP_RELEASE)
    assert(AppConst.HTTP_SERVER_IP:sub(-1) == "/")
    AppConst.HTTP_SERVER_IP = AppConst.HTTP_SERVER_IP_TEST
    assert(AppConst.HTTP_SERVER_IP == AppConst.HTTP_SERVER_IP_TEST)
    assert(Util.GetDevMode() == true)
    assert(AppConst.LuaDir == "Lua/" and AppConst.ExtName == ".bundle")
    assert(AppConst.TimerInterval == 1 and AppConst.GameFrameRate == 60)
    assert(AppConst.LuaByteMode == false and AppConst.EditMode == false)
    assert(#AppConst.DecompressStr == 9 and AppConst.DecompressStr[2] == "Loading game")
    assert(AppConst.DownloadFilesPath == "MyPlugins/Tessel/Temp")
    assert(type(AppConst.DebugMode) == "boolean")
    AppConst.Adid = "ad-1"
    assert(AppConst.Adid == "ad-1")
    AppConst.Adid = ""
  )");
  // Proves that the write from Lua reached the C++ static itself and not a copy held by the script
  // state.
  EXPECT_EQ(AppConst::HTTP_SERVER_IP, AppConst::HTTP_SERVER_IP_TEST(*engine));
  // The first four rows are refused because the member cannot be written at all. The last two name
  // writable members and fail on the type of the value, nil or a table.
  ExpectFailures({
      {"AppConst.LuaDir = 'x'", "'LuaDir' of AppConst is read-only"},
      {"AppConst.TimerInterval = 2", "'TimerInterval' of AppConst is read-only"},
      {"AppConst.HTTP_SERVER_IP_TEST = 'x'", "'HTTP_SERVER_IP_TEST' of AppConst is read-only"},
      {"AppConst.DebugMode = false", "'DebugMode' of AppConst is read-only"},
      {"AppConst.HTTP_SERVER_IP = nil", "'AppConst.HTTP_SERVER_IP' (string expected"},
      {"AppConst.DevMode = {}", "'AppConst.DevMode'"},
  });
  // A refused write must also leave the old value readable, so the constant is read again after
  // the failures.
  Run("assert(AppConst.LuaDir == 'Lua/')");
}

// Each engine keeps its own cipher. A script reads, through Util.ReadCryptedFileText, the files
// made with its engine's key; a file made with the other engine's key reads as "" and is the
// wrong-key error on its own engine's log only, said once per engine.
TEST_F(BindingsTest, TwoLiveEnginesDecipherWithTheirOwnKeys) {
  // These lists are declared before the second engine because its log receiver holds references to
  // them. Locals are destroyed in reverse order, so the lists are still alive if that engine logs
  // while shutting down.
  std::vector<std::string> otherErrors;
  std::vector<std::string> otherWarnings;
  engine::testing::TestEngine other;
  // The class descriptions go in before the Lua state is made, and the bindings are registered
  // into the state before it starts. Keep this order when adding setup here.
  shell::RegisterShellClasses(other->classes());
  shell::AddShellBindings(other->Service<engine::ScriptBindings>());
  other->log().AddReceiver(
      [&](const std::string& message, const std::string&, engine::LogLevel level) {
        // Warnings and errors are kept apart so that the checks below can count the wrong-key
        // error without mixing in messages of a lower level.
        if (level == engine::LogLevel::Warning) otherWarnings.push_back(message);
        if (level >= engine::LogLevel::Error) otherErrors.push_back(message);
      });
  engine::LuaState otherLua(*other);
  other->Service<engine::ScriptBindings>().RegisterAll(otherLua);
  otherLua.Start();

  CryptUtil& mine = engine->Service<CryptUtil>();
  CryptUtil& theirs = other->Service<CryptUtil>();
  // If both engines shared one cipher, the second Configure would replace the first key and the
  // rest of the test would prove nothing.
  ASSERT_NE(&mine, &theirs);
  ASSERT_TRUE(mine.Configure("Ak3yOne1", "AivOne01"));
  ASSERT_TRUE(theirs.Configure("Bk3yTwo2", "BivTwo02"));
  // Encrypts the text with the given cipher, writes it into the owner's folder and returns the
  // full path for use in a script. If encryption fails, the expectation records it and an empty
  // file is written, so the optional is not dereferenced without a value.
  const auto write = [](const CryptUtil& cipher, engine::testing::TestEngine& owner,
                        const std::string& name, const std::string& text) {
    const std::vector<std::uint8_t> plain(text.begin(), text.end());
    const auto bytes = cipher.Encrypt(&plain);
    EXPECT_TRUE(bytes);
    owner.dir.Write(name, bytes ? std::string(bytes->begin(), bytes->end()) : "");
    return (owner.dir.path() / name).string();
  };
  const std::string minePath = write(mine, engine, "mine.txt", "the first engine's text");
  const std::string theirsPath = write(theirs, other, "theirs.txt", "the second engine's text");
  // The paths sit in Lua long brackets, so a backslash in them is not read as an escape. The
  // foreign file is read twice in a loop to show that the repeat adds no second error.
  const std::string reads = "assert(Util.ReadCryptedFileText([[" + minePath +
                            "]]) == \"the first engine's text\")\n"
                            "for _ = 1, 2 do assert(Util.ReadCryptedFileText([[" +
                            theirsPath + "]]) == \"\") end\n";
  // Drops whatever the fixture's log gathered during setup, so the count below belongs to this
  // chunk.
  errors.clear();
  ASSERT_TRUE(lua->DoString(reads, "=test"));
  // Two failed reads give one error. The second engine's lists must stay empty, which shows that
  // the message went to the engine whose script did the reading, not to the owner of the file.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("cannot be deciphered with the configured key"));
  EXPECT_TRUE(otherErrors.empty());
  EXPECT_TRUE(otherWarnings.empty());

  // The same check with the roles swapped. The first engine has already reported its error by now,
  // so a flag shared between engines would keep the second one silent and fail the count below.
  const std::string otherReads = "assert(Util.ReadCryptedFileText([[" + theirsPath +
                                 "]]) == \"the second engine's text\")\n"
                                 "for _ = 1, 2 do assert(Util.ReadCryptedFileText([[" +
                                 minePath + "]]) == \"\") end\n";
  errors.clear();
  ASSERT_TRUE(otherLua.DoString(otherReads, "=test"));
  ASSERT_EQ(otherErrors.size(), 1u);
  EXPECT_THAT(otherErrors[0], HasSubstr("cannot be deciphered with the configured key"));
  // The warning list was empty before this chunk ran, so the one entry comes from the reads in it.
  EXPECT_EQ(otherWarnings.size(), 1u);
  EXPECT_TRUE(errors.empty());
}

TEST_F(BindingsTest, VersionReaderAndGameManagerFromLua) {
  // An empty text reads as version 0, whereas valid JSON of the wrong shape, an array, is an error
  // in the failures below. The static switch is left at false for whatever runs next.
  Run(R"(
    assert(VersionReader.ReadVersion('{"datetime": "x", "version": 7}') == 7)
    assert(VersionReader.ReadVersion("") == 0)
    assert(type(VersionReader.ReadJsonFiletoStr("missing")) == "string")
    GameManager.is_first_open = true
    assert(GameManager.is_first_open == true)
    GameManager.is_first_open = false
  )");
  ExpectFailures({
      {"VersionReader.ReadVersion('[1]')", "version"},
      {"VersionReader.ReadVersion(nil)", "'VersionReader.ReadVersion'"},
      {"VersionReader.Version = 3", "'Version' of VersionReader is read-only"},
      {"GameManager.is_first_open = 'yes'", "'GameManager.is_first_open'"},
  });
  // The manager's startup runs once it is added; its script-visible switch stays writable.
  engine::SceneObject& host = engine->CreateObject("GameManager");
  SetGlobal(*lua, "gm", &host.AddComponent<GameManager>());
  Run(R"(
    gm.StartFromLoadingScene = false
    assert(gm.StartFromLoadingScene == false)
    gm.StartFromLoadingScene = true
    assert(gm.StartFromLoadingScene == true)
  )");
}

// ---- ui ----

TEST_F(BindingsTest, TimerToolsRunsLuaCallbacksOnTheEngineClock) {
  // The names are globals because later chunks and the failure rows use them again; locals would
  // end with this chunk. The one-shot timer is due after 0.5 and passes 42 to its callback, while
  // the other repeats every 0.25.
  Run(R"(
    timers = Com.Zq.Utils.TimerTools.Instance
    assert(timers ~= nil and timers == Com.Zq.Utils.TimerTools.Instance)
    timers:InitTimerTools()
    fired = {}
    once = timers:AddAction(function(p) fired[#fired + 1] = p end, 0.5, false, "once", false, 42)
    assert(once > 1000)
    ticks = 0
    every = timers:AddAction(function() ticks = ticks + 1 end, 0.25, true, "every", false)
  )");
  // Three steps of 0.1 bring the clock to 0.3, short of the 0.5 the one-shot timer needs.
  for (int i = 0; i < 3; ++i) engine->Step(0.1);
  Run("assert(#fired == 0)");
  // Now at 0.6, past the one-shot timer's 0.5 and past at least one interval of the repeating one.
  // The tick check asks for one or more, so it does not depend on how steps and intervals line up.
  for (int i = 0; i < 3; ++i) engine->Step(0.1);
  // RemoveAction returns two values, a result and a handle, both -1 here. The tick count is saved
  // so that the next chunk can show the removed timer stayed quiet.
  Run(R"(
    assert(#fired == 1 and fired[1] == 42)
    assert(ticks >= 1)
    local result, handle = timers:RemoveAction(every)
    assert(result == -1 and handle == -1)
    seen = ticks
  )");
  // Another 1.0 of engine time spans four intervals of 0.25, so a timer that survived its removal
  // would raise the count.
  for (int i = 0; i < 10; ++i) engine->Step(0.1);
  // Removing the handle -1 is harmless and gives the same pair of values. The late timer is added
  // and cleared before the clock moves, so it has no chance to run.
  Run(R"(
    assert(#fired == 1 and ticks == seen)
    local r1, h1 = timers:RemoveAction(-1)
    assert(r1 == -1 and h1 == -1)
    late = 0
    timers:AddAction(function() late = late + 1 end, 0.1, true, nil, false)
    timers:RemoveAllLuaTimer()
  )");
  // Five intervals of the cleared timer would fit in these steps, so late staying at 0 means it is
  // really gone.
  for (int i = 0; i < 5; ++i) engine->Step(0.1);
  Run("assert(late == 0)");
  ExpectFailures({
      {"timers:AddAction('not a function', 1, false, 'f', false)",
       "bad argument #1 to 'Com.Zq.Utils.TimerTools:AddAction' (function expected"},
      {"timers:AddAction(function() end, 'soon')", "'Com.Zq.Utils.TimerTools:AddAction'"},
      {"timers:RemoveAction('h')", "'Com.Zq.Utils.TimerTools:RemoveAction'"},
  });
}

TEST_F(BindingsTest, DirectionAndRollNumFromLua) {
  engine::SceneObject& label = engine->CreateObject("Score");
  label.AddComponent<engine::Text>();
  SetGlobal(*lua, "counter", &label.AddComponent<RollNum>());
  // Turning the comma off shows at the next SetValue: 1234 reads "1,234", then 5678 reads "5678".
  // No engine step runs inside this chunk, so StopToEnd must finish the roll by itself: it sets
  // the end value 100, runs the callback and clears the rolling state before it returns. The
  // colour is compared with a tolerance because it is a fraction.
  Run(R"(
    -- Direction values are typed, so AniHelper.AniDOScale can tell them from numbers.
    assert(type(Direction.x) == "userdata" and Direction.x == Direction.x)
    assert(Direction.x ~= Direction.y and Direction.y ~= Direction.z)
    assert(type(Direction(1)) == "userdata" and type(Direction.New(5)) == "userdata")
    counter:SetValue(1234)
    assert(counter:GetValue() == 1234 and counter:GetCurrentValue() == 1234)
    assert(counter.text == "1,234")
    counter.thousandComma = false
    counter:SetValue(5678)
    assert(counter.text == "5678")
    counter.autoScale = true
    counter.maxLengthLarge = 6
    assert(counter.autoScale == true and counter.maxLengthLarge == 6)
    done = false
    counter:RollByTime(0, 100, 1, function() done = true end)
    assert(counter:IsRolling())
    counter:StopToEnd()
    assert(done and not counter:IsRolling() and counter.text == "100")
    counter:SetDisableState()
    local c = counter:GetColor()
    assert(math.abs(c.r - 0.5) < 1e-6)
  )");
  ExpectFailures({
      {"counter:SetValue('lots')", "bad argument #1 to 'RollNum:SetValue' (number expected"},
      {"counter:RollByTime(0, 1, 1, 'cb')", "'RollNum:RollByTime'"},
      {"counter:SetCallbackOnChange(1)", "'RollNum:SetCallbackOnChange'"},
  });
}

// ---- diagnostics ----

TEST_F(BindingsTest, DiagnosticsFromLua) {
  // The coin counters are set on the class and not on an object, so they are put back to 0 before
  // the chunk ends. RuntimeLog.Instance is nil because nothing in this test creates one.
  Run(R"(
    local recorder = WriteFiles.WritFile
    assert(recorder ~= nil and WriteFiles.WritFile == recorder)
    WriteFiles.Log(3, "from a script")
    WriteFiles.WriteStringToFile()
    local path = WriteFiles.WriteFrameToFile("saved text")
    assert(path:find("/Log/PushFrameLog_", 1, true) ~= nil)
    assert(FPSShower.ThrowCoin == 0)
    FPSShower.ThrowCoin = 4
    FPSShower.CollectCoin = 3
    assert(FPSShower.ThrowCoin == 4 and FPSShower.CollectCoin == 3)
    FPSShower.ThrowCoin = 0
    FPSShower.CollectCoin = 0
    assert(FPSShower.IsAndroid64bit() == true)
    ScreenLog.LogError("ignored")
    assert(RuntimeLog.Instance == nil)
    -- A send to a closed port answers later, on the main thread; here it is only queued.
    MailManager.SendEmail("127.0.0.1", 1, "s", "b", "to@pusher.test", "from@pusher.test", "pw",
                          function(ok, message) end)
  )");
  // The first row passes the type check, since 9 is a number, and is refused for its value. The
  // second fails on the type of the port.
  ExpectFailures({
      {"WriteFiles.Log(9, 'x')", "is not a log type"},
      {"MailManager.SendEmail('h', 'port', 's', 'b', 'r', 's', 'p', nil)",
       "'MailManager.SendEmail'"},
  });
}

}  // namespace
