// The socket manager against the dev server's game-protocol endpoint and against a test peer
// that misbehaves on purpose; the frame reader on its own. Events are queued by the network
// thread and reach the "DispatchMessage" command only when the engine steps a frame.

#include "script/socket_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/devserver/game_protocol.h"
#include "apps/shell/script_registrars.h"
#include "apps/shell/shell_classes.h"
#include "platform/core/pending_work.h"
#include "platform/core/settings.h"
#include "platform/framework/manager_registry.h"
#include "platform/script/lua_state.h"
#include "script/lua_manager.h"
#include "script/socket_client.h"
#include "script/socket_frame_reader.h"
#include "support/test_engine.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Writes the low byte first and drops all bits above the sixteenth: 300 is 0x012C and gives the
// bytes 2C 01.
std::string Le16(unsigned v) {
  return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
}
// The length field counts the two bytes of the message id plus the body, but not itself. Frame(7,
// "ab") is 04 00 07 00 61 62: length 4, six bytes in all. An empty body gives length 2, the
// smallest value the reader accepts.
std::string Frame(unsigned msgid, const std::string& body) {
  return Le16(2 + body.size()) + Le16(msgid) + body;
}

// ---- the frame reader ----

struct ReaderCase {
  const char* name;
  std::vector<std::string> reads;   // the bytes of each read, in order
  std::vector<std::string> frames;  // "msgid:body" expected, in order
  // True when some read makes Append answer false; failed() must then agree.
  bool broken;
  // Bytes the reader still holds after the last read, the two length bytes of an unfinished frame
  // included. A broken stream must hold 0.
  std::size_t pendingAfter;
};

TEST(SocketFrameReaderTest, CutsReadsIntoFrames) {
  // Ten bytes: six for the first frame and four for the second. The split case below cuts after
  // byte 3, in the middle of the first message id, and after byte 5, between the two letters of
  // the body.
  const std::string two = Frame(7, "ab") + Frame(8, "");
  // Its length field is 302, over the limit of 200 given to the reader below, so it has to be
  // refused although its bytes are all there.
  const std::string big = Frame(9, std::string(300, 'x'));
  const std::vector<ReaderCase> cases = {
      {"two frames in one read", {two}, {"7:ab", "8:"}, false, 0},
      {"a frame split across reads",
       {two.substr(0, 3), two.substr(3, 2), two.substr(5)},
       {"7:ab", "8:"},
       false,
       0},
      {"a frame with L = 2 has an empty body", {Frame(65535, "")}, {"65535:"}, false, 0},
      {"a length alone waits", {Le16(6)}, {}, false, 2},
      {"a frame and a half", {Frame(1, "z") + Le16(10) + "abc"}, {"1:z"}, false, 5},
      {"a length below 2 breaks the stream", {Frame(1, "ok") + Le16(1) + "xx"}, {"1:ok"}, true, 0},
      {"a length of 0 breaks the stream", {Le16(0) + "xxxx"}, {}, true, 0},
      {"a frame over the limit breaks the stream", {big}, {}, true, 0},
  };
  for (const ReaderCase& c : cases) {
    // A new reader for each case, because a broken one refuses all input until it is reset and
    // would spoil the cases after it.
    SocketFrameReader reader(200);
    std::vector<SocketFrameReader::Frame> out;
    bool ok = true;
    // Append stands left of && so that it still runs after a read has failed; the other way round,
    // the reads after a break would be skipped.
    for (const std::string& read : c.reads) ok = reader.Append(read, out) && ok;
    std::vector<std::string> got;
    for (const auto& f : out) got.push_back(std::to_string(f.msgid) + ":" + f.body);
    EXPECT_EQ(got, c.frames) << c.name;
    EXPECT_EQ(!ok, c.broken) << c.name;
    EXPECT_EQ(reader.failed(), c.broken) << c.name;
    // For "a frame and a half" the 5 is the two length bytes and "abc": ten more bytes were
    // announced, so the reader waits with what it has.
    EXPECT_EQ(reader.pending(), c.pendingAfter) << c.name;
  }
}

TEST(SocketFrameReaderTest, EveryByteApartGivesEachFrameOnceAfterItsLastByte) {
  // The frames take 9, 4 and 5 bytes, so they end at offsets 8, 12 and 17.
  const std::string stream = Frame(3, "hello") + Frame(4, "") + Frame(5, "w");
  SocketFrameReader reader;
  std::vector<SocketFrameReader::Frame> out;
  std::vector<std::size_t> doneAt;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const std::size_t before = out.size();
    ASSERT_TRUE(reader.Append(stream.substr(i, 1), out));
    // Notes the offset whose byte completed a frame. A frame given early, late or twice would
    // change these offsets or the count checked below.
    if (out.size() != before) doneAt.push_back(i);
  }
  EXPECT_THAT(doneAt, ElementsAre(8, 12, 17));  // the last byte of each frame
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].body, "hello");
  EXPECT_EQ(reader.pending(), 0u);
}

TEST(SocketFrameReaderTest, BrokenStreamKeepsNothingUntilReset) {
  SocketFrameReader reader;
  std::vector<SocketFrameReader::Frame> out;
  // The 5000 bytes behind the bad length must be dropped rather than stored, which the pending()
  // check below shows.
  EXPECT_FALSE(reader.Append(Le16(1) + std::string(5000, 'q'), out));
  // This frame is well formed but still refused: after a bad length nothing tells where the next
  // frame starts, so the failure lasts until Reset.
  EXPECT_FALSE(reader.Append(Frame(1, "later"), out));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(reader.pending(), 0u);
  reader.Reset();
  EXPECT_TRUE(reader.Append(Frame(1, "later"), out));
  ASSERT_EQ(out.size(), 1u);
  // 65534 + 2 = 65536 does not fit the 16-bit length, and Encode answers an empty string. One byte
  // less gives length 65535, and with the length field itself 65537 bytes.
  EXPECT_EQ(SocketFrameReader::Encode(2, std::string(65534, 'x')), "");  // one byte too many
  EXPECT_EQ(SocketFrameReader::Encode(2, std::string(65533, 'x')).size(), 65537u);
}

// ---- the manager ----

// A peer that misbehaves on purpose: it accepts one client on 127.0.0.1 and runs its steps on
// a thread of its own.
class TestPeer {
 public:
  using Step = std::function<void(asio::ip::tcp::socket&)>;
  // Port 0 lets the system pick a free port, which port() reads back. The acceptor already listens
  // when the constructor's body begins, so a client may connect before the thread has reached its
  // accept.
  explicit TestPeer(std::vector<Step> steps)
      : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    thread_ = std::thread([this, steps = std::move(steps)] {
      asio::error_code ec;
      asio::ip::tcp::socket socket(io_);
      acceptor_.accept(socket, ec);
      if (ec) return;
      // Without this, small writes could be held back and merged, and a test that splits a frame
      // would no longer send it in pieces.
      socket.set_option(asio::ip::tcp::no_delay(true), ec);
      try {
        // The steps use the asio calls that throw on error. An exception leaving a thread function
        // ends the whole process, so it is caught around the loop, and the remaining steps are
        // dropped.
        for (const Step& step : steps) step(socket);
      } catch (const std::exception&) {
        // the client went away first
      }
    });
  }
  ~TestPeer() {
    asio::error_code ignored;
    acceptor_.close(ignored);
    // Waits for the steps to finish; destroying a std::thread that was not joined ends the
    // process. A step still waiting for a client frame therefore holds up the destructor until the
    // client sends or disconnects.
    thread_.join();
  }
  int port() const { return acceptor_.local_endpoint().port(); }

  // The step keeps its own copy of the bytes, since it runs later on the peer's thread.
  // asio::write returns only once it has written them all or failed.
  static Step Send(std::string bytes) {
    return [bytes](asio::ip::tcp::socket& s) { asio::write(s, asio::buffer(bytes)); };
  }
  // Waits for one frame from the client (the test's go-ahead between two sends).
  static Step AwaitFrame() {
    return [](asio::ip::tcp::socket& s) {
      std::string header(2, '\0');
      asio::read(s, asio::buffer(header));
      // The casts to an unsigned byte matter: a plain char of 0x80 or more may be negative and
      // would spoil the sum. The length leaves out its own two bytes, so exactly that many are
      // still to be read: for SendMessage(1, "go") that is 4.
      const std::size_t length =
          static_cast<std::uint8_t>(header[0]) | (static_cast<std::uint8_t>(header[1]) << 8);
      std::string rest(length, '\0');
      asio::read(s, asio::buffer(rest));
    };
  }
  // Ends the connection at a chosen step instead of when the thread returns. Errors are ignored
  // because the client may have closed its side already.
  static Step Close() {
    return [](asio::ip::tcp::socket& s) {
      asio::error_code ignored;
      s.shutdown(asio::socket_base::shutdown_both, ignored);
      s.close(ignored);
    };
  }

 private:
  // Never run: the peer makes blocking calls only. It stands before the acceptor, which is built
  // from it.
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
};

struct Heard {
  int code;
  std::string bytes;
};

class SocketManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts from an empty JSON object, so the only values a test sees set are those it puts there
    // with Set().
    engine->SetService(std::make_shared<engine::Settings>(
        engine::Settings::FromJson(nlohmann::json::object(), "test settings")));
    engine->CreateObject("GameManager");
    // The receiver writes into errors, which is destroyed before the engine because it is declared
    // after it. TearDown has to remove it, or a line logged while the engine shuts down would
    // reach a dead vector.
    receiver = engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, engine::LogLevel level) {
          if (level >= engine::LogLevel::Error) errors.push_back(message);
        });
    registry().RegisterCommand("DispatchMessage", [this](const engine::FrameworkMessage& m) {
      // The pointer form of any_cast gives null for a body of another type, so a wrong message
      // fails the check below instead of throwing out of the engine's step.
      const auto* event = std::any_cast<SocketEvent>(&m.body);
      ASSERT_NE(event, nullptr);
      heard.push_back({event->code, event->data->bytes()});
    });
  }
  void TearDown() override { engine->log().RemoveReceiver(receiver); }

  engine::ManagerRegistry& registry() { return engine->Service<engine::ManagerRegistry>(); }
  SocketManager& manager() {
    // Made at the first call, not in SetUp, so that a test can first put settings in place with
    // Set().
    if (made == nullptr) made = registry().AddManager<SocketManager>("SocketManager");
    return *made;
  }
  // Takes one "key=value" text, such as "socket.connectTimeoutMs=300".
  void Set(const std::string& assignment) {
    engine->FindService<engine::Settings>()->Override(assignment);
  }

  // Waits (real time, bounded) until the network thread has queued `count` events, then steps
  // one frame, which must hand them all to the command.
  void StepWhenQueued(std::size_t count) {
    // A steady clock, so a change of the system time cannot stretch or cut the 20 seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (manager().queuedEvents() < count && std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
    }
    // Tells a timeout from success, as the loop ends on both. A failed ASSERT leaves only this
    // helper, not the test that called it, so tests check what was heard before they index it.
    ASSERT_GE(manager().queuedEvents(), count) << "the network thread queued too few events";
    const std::size_t before = heard.size();
    engine->Step(1.0 / 60);
    // At least, not exactly: the network thread may queue another event between the check above
    // and the step.
    EXPECT_GE(heard.size(), before + count);
  }
  // Steps a frame whenever the network thread has queued something, until `count` events were
  // heard in all (bounded in real time).
  void StepUntilHeard(std::size_t count) {
    // Here count is the total in heard, not the number of new events, and the events may come over
    // several frames. For frames with nothing queued the engine is not stepped at all.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (heard.size() < count && std::chrono::steady_clock::now() < until) {
      if (manager().queuedEvents() > 0) {
        engine->Step(1.0 / 60);
      } else {
        std::this_thread::yield();
      }
    }
    ASSERT_GE(heard.size(), count);
  }

  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (const Heard& h : heard) codes.push_back(h.code);
    return codes;
  }

  engine::testing::TestEngine engine;
  // Not owned. It must be set back to null when the manager is destroyed, or manager() would hand
  // out the dead one.
  SocketManager* made = nullptr;
  // Filled by the command while the engine steps a frame, in the order of dispatch.
  std::vector<Heard> heard;
  std::vector<std::string> errors;
  int receiver = 0;
};

// The buffer of a message event: message id, body length, body.
std::string MessageBytes(unsigned msgid, const std::string& body) {
  // Unlike a frame on the wire, the id comes first and the length counts the body alone. Message
  // 11 with "welcome" starts 0B 00 07 00 here, while its frame starts 09 00 0B 00.
  return Le16(msgid) + Le16(body.size()) + body;
}

TEST_F(SocketManagerTest, DevServerPushesThenEchoesOnTheFrameAfterArrival) {
  std::ostringstream log;
  devserver::GameProtocolServer server({{11, "welcome"}, {12, ""}}, log);
  server.Start(0);

  manager().SendConnect("127.0.0.1", server.port());
  // An unanswered connect counts as pending work as soon as SendConnect returns, before any frame
  // is stepped.
  EXPECT_GT(engine->Service<engine::PendingWork>().inFlight(), 0u);  // the connect
  // Nothing reaches the command between frames, however long the network takes.
  StepWhenQueued(3);
  EXPECT_EQ(manager().queuedEvents(), 0u);
  // The connect event comes first and has an empty buffer; then the server's two pushes in the
  // order they were configured.
  ASSERT_THAT(Codes(), ElementsAre(101, 104, 104));
  EXPECT_EQ(heard[0].bytes, "");
  EXPECT_EQ(heard[1].bytes, MessageBytes(11, "welcome"));
  EXPECT_EQ(heard[2].bytes, MessageBytes(12, ""));
  EXPECT_TRUE(manager().connected());

  // Id 300 needs both of its bytes, and the body's length must count bytes, not characters: the
  // two Chinese characters take three each, so the text is 11 bytes long.
  manager().SendMessage(300, "金币 coin");
  manager().SendMessage(301, "second");
  EXPECT_GT(engine->Service<engine::PendingWork>().inFlight(), 0u);  // waiting for the answer
  StepWhenQueued(2);
  ASSERT_EQ(heard.size(), 5u);
  EXPECT_EQ(heard[3].bytes, MessageBytes(300, "金币 coin"));
  EXPECT_EQ(heard[4].bytes, MessageBytes(301, "second"));
  EXPECT_EQ(engine->Service<engine::PendingWork>().inFlight(), 0u);

  // Closing is quiet: no event follows, and sending is refused with the error line.
  manager().Close();
  EXPECT_FALSE(manager().connected());
  manager().SendMessage(1, "x");
  EXPECT_THAT(errors, ElementsAre("client.connected----->>false"));
  // Gives a late event five frames to show up before the count is checked.
  for (int i = 0; i < 5; ++i) engine->Step(1.0 / 60);
  EXPECT_EQ(heard.size(), 5u);
  server.Stop();
  // Two, so the message refused after Close() did not reach the server.
  EXPECT_EQ(server.framesEchoed(), 2u);
}

TEST_F(SocketManagerTest, SplitAndCoalescedFramesFromAPeer) {
  // 29 bytes. The first write holds half of the length field; the second the other half, the id
  // and "split "; the third the remaining 19 bytes together with two whole frames.
  const std::string first = Frame(21, "split across three writes");
  TestPeer peer({TestPeer::Send(first.substr(0, 1)), TestPeer::AwaitFrame(),
                 TestPeer::Send(first.substr(1, 9)), TestPeer::AwaitFrame(),
                 TestPeer::Send(first.substr(10) + Frame(22, "a") + Frame(23, "")),
                 TestPeer::AwaitFrame()});
  manager().SendConnect("127.0.0.1", peer.port());
  StepWhenQueued(1);
  // One message for each AwaitFrame step; with fewer the peer would stay blocked and the last
  // writes would not come.
  manager().SendMessage(1, "go");
  manager().SendMessage(1, "go");
  manager().SendMessage(1, "go");
  StepUntilHeard(4);
  // The peer closes once its steps are done; that may come in the same frame.
  std::vector<int> codes = Codes();
  // The disconnect is taken off when it came along, so that the check below sees the same four
  // codes either way.
  if (codes.size() == 5) {
    EXPECT_EQ(codes.back(), 103);
    codes.pop_back();
  }
  ASSERT_THAT(codes, ElementsAre(101, 104, 104, 104));
  EXPECT_EQ(heard[1].bytes, MessageBytes(21, "split across three writes"));
  EXPECT_EQ(heard[2].bytes, MessageBytes(22, "a"));
  EXPECT_EQ(heard[3].bytes, MessageBytes(23, ""));
}

struct EndCase {
  const char* name;
  // Applied before the manager is rebuilt, so the new connection runs under it.
  std::string setting;  // a settings override, or empty
  std::vector<std::string> sends;
  int code;
  // An empty text means that no error line may be logged at all.
  const char* reason;  // a part of the logged line
};

TEST_F(SocketManagerTest, PeersThatBreakTheStreamEndTheConnectionCleanly) {
  const std::vector<EndCase> cases = {
      {"a length below 2",
       "",
       {Frame(5, "ok") + Le16(1) + "zz"},
       102,
       "no room for its message id"},
      {"a frame over the limit",
       "socket.maxFrameLength=64",
       {Frame(6, std::string(100, 'y'))},
       102,
       "longer than the limit of 64"},
      {"the peer closes mid-frame",
       "",
       {Frame(5, "ok") + Le16(40) + "partial"},
       103,
       ""},  // a disconnect is not an error line
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    heard.clear();
    errors.clear();
    if (!c.setting.empty()) Set(c.setting);
    if (made != nullptr) {
      // The order counts: the destroyed manager gets a frame to go away, then its name is freed in
      // the registry, and clearing the pointer makes the next manager() call add a new one.
      engine->Destroy(*made);
      engine->Step(1.0 / 60);
      registry().RemoveManager("SocketManager");
      made = nullptr;
    }
    std::vector<TestPeer::Step> steps;
    for (const std::string& s : c.sends) steps.push_back(TestPeer::Send(s));
    steps.push_back(TestPeer::Close());
    // Lives for one case; its destructor joins the thread before the next peer is made.
    TestPeer peer(std::move(steps));
    manager().SendConnect("127.0.0.1", peer.port());
    // Connect, one good message and the end make 3. The frame over the limit is the first one
    // sent, so that case has no message event: connect and end make 2.
    const std::size_t expected = c.code == 103 ? 3 : (c.setting.empty() ? 3 : 2);
    StepWhenQueued(expected);
    std::vector<int> codes = Codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), 101);
    EXPECT_EQ(codes.back(), c.code);
    // An end event carries its own code as a 16-bit number: 102 gives the bytes 66 00.
    EXPECT_EQ(heard.back().bytes, Le16(c.code));
    if (*c.reason != '\0') {
      ASSERT_FALSE(errors.empty());
      EXPECT_THAT(errors.back(), HasSubstr(c.reason));
    } else {
      EXPECT_TRUE(errors.empty());
    }
    EXPECT_FALSE(manager().connected());
    EXPECT_EQ(engine->Service<engine::PendingWork>().inFlight(), 0u);
    // Lifts the limit of 64 again; settings live in the engine, so it would otherwise carry over
    // to the next case.
    Set("socket.maxFrameLength=65535");
  }
}

TEST_F(SocketManagerTest, RefusedAndUnresolvableConnects) {
  int closedPort = 0;
  {
    asio::io_context io;
    asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    // Binding to port 0 finds a free port, and the acceptor closes at the end of the block. With
    // no listener left there, the connect is refused.
    closedPort = a.local_endpoint().port();
  }
  manager().SendConnect("127.0.0.1", closedPort);
  StepWhenQueued(1);
  ASSERT_THAT(Codes(), ElementsAre(102));
  EXPECT_EQ(heard[0].bytes, Le16(102));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("cannot connect"));

  errors.clear();
  manager().SendConnect("no such host.invalid", 80);
  manager().SendConnect("127.0.0.1", 0);
  // Both lines are there before any frame is stepped: bad arguments are turned down inside
  // SendConnect itself. The unchanged count at the end shows that they queue no event either.
  EXPECT_THAT(errors, ElementsAre("host invalid", "SendConnect: port 0 is not from 1 to 65535"));
  for (int i = 0; i < 3; ++i) engine->Step(1.0 / 60);
  EXPECT_EQ(heard.size(), 1u);
}

TEST_F(SocketManagerTest, ConnectThatIsNeverAnsweredTimesOut) {
  // A listener whose backlog is full: the kernel drops further connection requests unanswered.
  asio::io_context io;
  asio::ip::tcp::acceptor full(io);
  full.open(asio::ip::tcp::v4());
  full.bind(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  full.listen(0);
  // Keeps the sockets open to the end of the test; closing them would give up the pending connects
  // that fill the backlog.
  std::vector<std::unique_ptr<asio::ip::tcp::socket>> fillers;
  for (int i = 0; i < 3; ++i) {
    auto s = std::make_unique<asio::ip::tcp::socket>(io);
    s->open(asio::ip::tcp::v4());
    // Makes the plain connect below return at once instead of blocking the test.
    s->native_non_blocking(true);
    const asio::ip::tcp::endpoint to = full.local_endpoint();
    // Started and left pending: the plain call, since the socket object would wait for it.
    (void)::connect(s->native_handle(), to.data(), static_cast<socklen_t>(to.size()));
    fillers.push_back(std::move(s));
  }
  // Set before the manager is made, and far below the 20 seconds that StepWhenQueued waits.
  Set("socket.connectTimeoutMs=300");
  manager().SendConnect("127.0.0.1", full.local_endpoint().port());
  StepWhenQueued(1);
  ASSERT_THAT(Codes(), ElementsAre(102));
  ASSERT_FALSE(errors.empty());
  EXPECT_THAT(errors.back(), HasSubstr("timed out"));
  EXPECT_EQ(engine->Service<engine::PendingWork>().inFlight(), 0u);
}

// Through the shell's own command and bindings: Network.OnSocket gets the code and a
// ByteBuffer it reads with the buffer's operations.
TEST_F(SocketManagerTest, ScriptsReadTheBufferInNetworkOnSocket) {
  shell::RegisterShellClasses(engine->classes());
  shell::AddShellBindings(engine->Service<engine::ScriptBindings>());
  auto* lua = registry().AddManager<LuaManager>("LuaManager");
  ASSERT_NE(lua, nullptr);
  ASSERT_NE(lua->lua(), nullptr);
  lua->lua()->Start();
  // The handler reads in the buffer's own order: a 16-bit id, then a string with its length in
  // front. Remaining must then be 0. The connect event has an empty buffer, so only its Length is
  // read; other events hold their code.
  ASSERT_TRUE(lua->lua()->DoString(R"(
    Network = {heard = {}}
    function Network.OnSocket(code, buffer)
      if code == 104 then
        local id = buffer:ReadShort()
        local body = buffer:ReadString()
        table.insert(Network.heard, code .. ":" .. id .. ":" .. body .. ":" .. buffer.Remaining)
      elseif code == 101 then
        table.insert(Network.heard, code .. ":" .. buffer.Length)
      else
        table.insert(Network.heard, code .. ":" .. buffer:ReadShort())
      end
    end
    function HeardText() return table.concat(Network.heard, ",") end
  )",
                                   "=test"));
  registry().RegisterCommand("DispatchMessage", [this](const engine::FrameworkMessage& m) {
    EXPECT_TRUE(SocketManager::CallScripts(*engine, m));
    // The bytes are left empty because the script checks them. The entry itself is needed:
    // StepWhenQueued measures progress by the size of heard.
    heard.push_back({std::any_cast<SocketEvent>(m.body).code, {}});
  });
  std::ostringstream log;
  devserver::GameProtocolServer server({{7, "hi"}}, log);
  server.Start(0);
  manager().SendConnect("127.0.0.1", server.port());
  StepWhenQueued(2);
  // Lua reads \103 as a decimal escape, so the buffer holds 67 00, the 16-bit form of 103. An
  // event added by a script is queued like the others and needs the step below to be dispatched.
  ASSERT_TRUE(lua->lua()->DoString(R"(SocketManager.AddEvent(103, ByteBuffer.New("\103\0")))"));
  engine->Step(1.0 / 60);
  auto text = lua->lua()->CallFunction("HeardText", {});
  ASSERT_TRUE(text.has_value());
  ASSERT_EQ(text->size(), 1u);
  EXPECT_EQ(*(*text)[0].get_if<std::string>(), "101:0,104:7:hi:0,103:103");
  server.Stop();
}

// A dispatch steps the scripts' collector by what it added to their heap, so a stream of
// messages whose buffers the scripts drop is collected while it flows, even with a collector
// tuned to wait for ten times the heap; a buffer the scripts keep still reads its own bytes
// after thousands of later messages; and a collector the scripts stopped stays stopped.
TEST_F(SocketManagerTest, DispatchCollectsDroppedBuffersKeepsKeptOnesAndHonoursAStop) {
  shell::RegisterShellClasses(engine->classes());
  shell::AddShellBindings(engine->Service<engine::ScriptBindings>());
  auto* lua = registry().AddManager<LuaManager>("LuaManager");
  ASSERT_NE(lua, nullptr);
  engine::LuaState& state = *lua->lua();
  state.Start();
  // The first buffer is kept, all later ones are read and dropped. The full collection at the end
  // makes the memory measured below a fair starting point.
  ASSERT_TRUE(state.DoString(R"(
    Network = {count = 0}
    function Network.OnSocket(code, buffer)
      Network.count = Network.count + 1
      if Network.count == 1 then Network.kept = buffer; return end
      local id = buffer:ReadShort()
      local parts = {id, buffer:ReadString()}  -- garbage of the handler's own
    end
    function ReadKept()
      local b = Network.kept
      return b:ReadShort() .. ":" .. b:ReadString() .. ":" .. b.Remaining
    end
    collectgarbage("setpause", 1000)
    collectgarbage("collect")
  )",
                             "=test"));
  registry().RegisterCommand("DispatchMessage", [this](const engine::FrameworkMessage& m) {
    SocketManager::CallScripts(*engine, m);
  });
  // Runs on across calls of the lambda, so the bodies differ and the kept message is number 0. The
  // test sends 14,000 in all; the remainder by 60000 keeps the id within 16 bits.
  int next = 0;
  const auto frames = [&](int count) {
    for (int f = 0; f < count; ++f) {
      for (int i = 0; i < 20; ++i, ++next) {
        manager().AddEvent(
            104, std::make_shared<engine::ByteBuffer>(MessageBytes(
                     static_cast<unsigned>(next % 60000), "body " + std::to_string(next))));
      }
      engine->Step(1.0 / 60);
    }
  };
  // Taken after the scripts are loaded and collected, so the growth measured is that of the
  // messages.
  const int start = state.MemoryKb();
  frames(500);  // 10,000 messages: well over a megabyte of buffers and tables left uncollected
  EXPECT_LT(state.MemoryKb(), start + 512);

  ASSERT_TRUE(state.DoString(R"(collectgarbage("stop"))", "=test"));
  EXPECT_TRUE(state.collectorStopped());
  int before = state.MemoryKb();
  for (int f = 0; f < 200; ++f) {
    frames(1);
    const int now = state.MemoryKb();
    // With the collector stopped nothing is freed, so memory may only grow; a single drop means
    // that a dispatch collected after all.
    ASSERT_GE(now, before) << "a dispatch ran the stopped collector on frame " << f;
    before = now;
  }
  ASSERT_TRUE(state.DoString(R"(collectgarbage("restart"))", "=test"));
  EXPECT_FALSE(state.collectorStopped());

  auto kept = state.CallFunction("ReadKept", {});
  ASSERT_TRUE(kept.has_value());
  ASSERT_EQ(kept->size(), 1u);
  // Message 0, "body 0", nothing left over: the kept buffer shares no bytes with the thousands
  // that came later.
  EXPECT_EQ(*(*kept)[0].get_if<std::string>(), "0:body 0:0");
}

}  // namespace
