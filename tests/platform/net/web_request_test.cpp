/*
 * Drives WebRequest end to end against real temporary files, zip packages and a local HTTP server,
 * with the engine stepped by hand. Get only starts a request; its outcome appears during a later
 * Step, so the tests can attach `completed` after Get returns. ReadNow reads files and packages
 * without frames, and several tests hold its result against the stepped one. Local reads end
 * within a small, fixed number of frames, while HTTP waits on another thread, so those tests step
 * and sleep until the request is done.
 */
#include "platform/net/web_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/net/file_url.h"
#include "platform/net/http_client.h"
#include "platform/net/jar_url.h"
#include "support/step_until.h"
#include "support/test_engine.h"
#include "support/zip_writer.h"

namespace engine::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Creates missing parent directories and replaces an existing file. The ASSERT only leaves this
// helper: the test is marked as failed but its body carries on.
void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
  ASSERT_TRUE(out.good()) << path;
}

// Binary read of a whole file; used to get at a package's raw bytes before damaging them.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using PackageEntry = engine::testing::ZipEntry;

// Entries are stored without compression, which the corruption test relies on when it searches the
// package for its payload text.
void MakePackage(const fs::path& path, const std::vector<PackageEntry>& entries) {
  engine::testing::WriteStoredZip(path, entries);
}

// Steps frames until the request is done, in real time while it is in flight.
bool WaitDone(Engine& engine, const WebRequest& request) {
  // A negative result from StepUntil means the request was still unfinished when it gave up.
  return testing::StepUntil(engine, 1.0 / 60.0, [&] { return request.isDone(); }) >= 0;
}

// Steps at most `maxFrames` frames until the request is done.
bool WaitDone(Engine& engine, const WebRequest& request, int maxFrames) {
  // isDone is checked before each step, so a finished request costs no extra frame. The short
  // sleep gives work on other threads a chance to progress between frames.
  for (int i = 0; i < maxFrames && !request.isDone(); ++i) {
    engine.Step(1.0 / 60.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return request.isDone();
}

std::string FileUrlOf(const fs::path& path) {
  return "file://" + path.generic_string();
}

// Shared package content, built on first use. It covers a directory with an entry of its own
// ("assets/explicit/"), one that exists only through its child ("assets/implicit"), an empty file
// and a name outside ASCII, since each is looked up in a different way by the tests.
const std::vector<PackageEntry>& SamplePackage() {
  static const std::vector<PackageEntry> entries = {
      {"assets/hello.txt", "hello from the package"},
      {"assets/scenes/Boot.json", "{\"scene\":\"Boot\"}"},
      {"assets/münzen/コイン.txt", "unicode entry"},
      {"assets/explicit/", ""},
      {"assets/implicit/child.txt", "child"},
      {"assets/empty.bin", ""},
  };
  return entries;
}

// A cpp-httplib server on 127.0.0.1 and an ephemeral port, stopped with the object.
class LocalServer {
 public:
  // Routes are registered before the server starts to listen. Binding happens here, on the
  // caller's thread, so the port is known and Url() is valid once the constructor returns.
  explicit LocalServer(const std::function<void(httplib::Server&)>& routes) {
    routes(server_);
    // One request per connection: an idle kept-alive connection would hold up Stop() for the
    // whole keep-alive time-out.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a local port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Waits up to 2000 naps of a millisecond, about two seconds, for the listening loop to start,
    // so that a Stop() soon after construction meets a running server.
    for (int i = 0; i < 2000 && !server_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~LocalServer() { Stop(); }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // The thread must be joined before its std::thread member is destroyed, or the program
  // terminates. The joinable check lets the destructor call this again after an explicit Stop().
  void Stop() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  // The path must bring its own leading slash, as it is appended straight after the port.
  std::string Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

 private:
  httplib::Server server_;
  // Picked by the system when binding, so tests running side by side do not compete for a fixed
  // number.
  int port_ = 0;
  std::thread thread_;
};

// 131 is odd, so 256 bytes in a row contain each byte value once: 7, 138, 13 and so on. The body
// thus has NULs and bytes above 127, which text handling would damage, and it is the same in every
// run.
std::string BinaryBody(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 131 + 7) % 256);
  return body;
}

// Gives each test a fresh engine and temporary directory, and gathers log messages so that a test
// can require silence or look for one message.
class WebRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, LogLevel level) {
          // Everything logged at a level other than Info counts as a problem.
          if (level != LogLevel::Info) problems.push_back(message);
        });
  }

  fs::path Root() const { return files.path(); }

  TestEngine engine;
  TempDir files;
  std::vector<std::string> problems;
};

// --- local files -------------------------------------------------------------------------------

TEST_F(WebRequestTest, ReadsAFileOnlyInTheNextCompletionsPhase) {
  // The explicit length of 25 (9 + 8 + 1 + 6 + 1) keeps the bytes after the embedded NUL; without
  // it the string would end at "line two".
  const std::string content = std::string("line one\nline two\0binary\xff", 25);
  WriteFile(Root() / "a" / "b.txt", content);
  int calls = 0;
  auto request = WebRequest::Get(*engine, (Root() / "a" / "b.txt").string());
  request->completed = [&](WebRequest& r) {
    ++calls;
    EXPECT_EQ(&r, request.get());
    EXPECT_TRUE(r.isDone());
  };

  // Nothing may be visible between Get and the first step, even for a small file that could be
  // read at once.
  EXPECT_FALSE(request->isDone());
  EXPECT_FLOAT_EQ(request->progress(), 0.0f);
  EXPECT_THAT(request->bytes(), IsEmpty());

  engine->Step(1.0 / 60.0);
  ASSERT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->text(), content);
  EXPECT_EQ(request->bytes().size(), content.size());
  EXPECT_FLOAT_EQ(request->progress(), 1.0f);
  EXPECT_EQ(calls, 1);

  // A further frame shows that the finished request has left the queue and is not reported again.
  engine->Step(1.0 / 60.0);
  EXPECT_EQ(calls, 1) << "completed runs once";
  EXPECT_THAT(problems, IsEmpty());
}

TEST_F(WebRequestTest, AcceptsEveryLocalForm) {
  // The space and the "ï" make the raw and percent-encoded spellings differ; in UTF-8 "ï" is the
  // two bytes C3 AF.
  WriteFile(Root() / "dir with space" / "naïve.txt", "local");
  const fs::path file = Root() / "dir with space" / "naïve.txt";
  const std::string encoded =
      "file://" + Root().generic_string() + "/dir%20with%20space/na%C3%AFve.txt";
  // Plain absolute and relative paths, raw and encoded URLs, a "localhost" host, an upper-case
  // scheme with no host part, and a URL with four slashes must all lead to the same file.
  const std::vector<std::string> forms = {
      file.string(),
      fs::relative(file, fs::current_path()).string(),
      FileUrlOf(file),
      encoded,
      "file://localhost" + file.generic_string(),
      "FILE:" + file.generic_string(),
      // "file:///" followed by the rooted path, as the script utility's data path URL is made.
      "file:///" + file.generic_string(),
  };
  std::string path, error;
  ASSERT_TRUE(FileUrl::ToPath("file:///" + file.generic_string(), path, error)) << error;
  EXPECT_EQ(path, file.generic_string());
  for (const std::string& url : forms) {
    SCOPED_TRACE(url);
    auto request = WebRequest::Get(*engine, url);
    ASSERT_TRUE(WaitDone(*engine, *request, 3));
    EXPECT_EQ(request->error(), "");
    EXPECT_EQ(request->text(), "local");
    // The synchronous read takes the same spellings and needs no step.
    const WebResult now = WebRequest::ReadNow(url);
    EXPECT_TRUE(now.ok);
    EXPECT_EQ(now.error, "");
    EXPECT_EQ(std::string(now.bytes.begin(), now.bytes.end()), "local");
  }
}

TEST_F(WebRequestTest, KeepsRunningWhenTheCallerDropsTheRequest) {
  WriteFile(Root() / "x.txt", "kept");
  std::string seen;
  // The returned pointer is a temporary that is gone after this statement, so the request survives
  // only if the engine's side keeps it alive until the callback has run.
  WebRequest::Get(*engine, (Root() / "x.txt").string())->completed = [&](WebRequest& r) {
    seen = r.text();
  };
  engine->Step(1.0 / 60.0);
  EXPECT_EQ(seen, "kept");
}

TEST_F(WebRequestTest, AStartInsideACompletionWaitsForTheNextFrame) {
  WriteFile(Root() / "first.txt", "1");
  WriteFile(Root() / "second.txt", "2");
  std::shared_ptr<WebRequest> second;
  auto first = WebRequest::Get(*engine, (Root() / "first.txt").string());
  // Runs while the engine is delivering completions. The new request must not join the round in
  // progress, or a chain of such callbacks could keep one frame going without end.
  first->completed = [&](WebRequest&) {
    second = WebRequest::Get(*engine, (Root() / "second.txt").string());
  };
  engine->Step(1.0 / 60.0);
  ASSERT_TRUE(first->isDone());
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->isDone());
  // The second request needs its own frame: started during frame one, done in frame two.
  engine->Step(1.0 / 60.0);
  EXPECT_TRUE(second->isDone());
  EXPECT_EQ(second->text(), "2");
}

TEST_F(WebRequestTest, AbortEndsTheRequestWithoutTheCallback) {
  WriteFile(Root() / "x.txt", "never delivered");
  bool called = false;
  auto request = WebRequest::Get(*engine, (Root() / "x.txt").string());
  request->completed = [&](WebRequest&) { called = true; };
  // Abort settles the request at once, without waiting for a frame, and skips `completed`.
  request->Abort();
  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), "request aborted");
  // The read was already queued when it was aborted; this step shows that the queue neither
  // delivers it nor replaces the abort error.
  engine->Step(1.0 / 60.0);
  EXPECT_FALSE(called);
  EXPECT_THAT(request->bytes(), IsEmpty());
  EXPECT_EQ(request->error(), "request aborted");
  request->Abort();  // a second time does nothing
  EXPECT_EQ(request->error(), "request aborted");
}

TEST_F(WebRequestTest, EndsWhenTheEngineShutsDownFirst) {
  WriteFile(Root() / "x.txt", "x");
  // The 200 ms delay keeps the HTTP answer from arriving before the engine is destroyed.
  LocalServer server([](httplib::Server& s) {
    s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      res.set_content("late", "text/plain");
    });
  });
  // One local and one HTTP request, because they wait in different places but must end with the
  // same error.
  for (const std::string& url : {(Root() / "x.txt").string(), server.Url("/slow")}) {
    SCOPED_TRACE(url);
    // A separate engine that the test can destroy while the request outlives it. The double
    // dereference below goes through the unique_ptr and then through TestEngine.
    auto shortLived = std::make_unique<TestEngine>();
    bool called = false;
    auto request = WebRequest::Get(**shortLived, url);
    request->completed = [&](WebRequest&) { called = true; };
    // No step has run, so both requests are still open here. Destroying the engine has to finish
    // them, without calling back.
    shortLived.reset();
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->error(), "engine shut down before the request finished");
    EXPECT_FALSE(called);
    request->Abort();  // harmless without an engine
    EXPECT_EQ(request->error(), "engine shut down before the request finished");
  }
}

TEST_F(WebRequestTest, AThrowingCallbackIsLogged) {
  WriteFile(Root() / "x.txt", "x");
  auto request = WebRequest::Get(*engine, (Root() / "x.txt").string());
  // The exception must not escape Step. The request still counts as done, and the single log
  // message names both the exception text and the file, so the failing callback can be traced.
  request->completed = [](WebRequest&) { throw std::runtime_error("boom"); };
  engine->Step(1.0 / 60.0);
  EXPECT_TRUE(request->isDone());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_THAT(problems[0], HasSubstr("boom"));
  EXPECT_THAT(problems[0], HasSubstr("x.txt"));
}

// --- packaged content --------------------------------------------------------------------------

TEST_F(WebRequestTest, ReadsEntriesFromAPackage) {
  // The space in the directory name gives the package path a raw and an escaped spelling.
  const fs::path package = Root() / "pkg dir" / "base.apk";
  MakePackage(package, SamplePackage());
  const std::string prefix = "jar:file://" + package.generic_string() + "!/";
  const std::string encodedPrefix =
      "jar:file://" + Root().generic_string() + "/pkg%20dir/base.apk!/";
  struct Case {
    std::string url;
    std::string content;
  };
  // Raw and percent-encoded names must find the same entry, in the package path as well as in the
  // entry name. The empty file checks that no bytes is a success, not an error.
  const std::vector<Case> cases = {
      {prefix + "assets/hello.txt", "hello from the package"},
      {prefix + "assets/scenes/Boot.json", "{\"scene\":\"Boot\"}"},
      {prefix + "assets/münzen/コイン.txt", "unicode entry"},
      {prefix + "assets/m%C3%BCnzen/%E3%82%B3%E3%82%A4%E3%83%B3.txt", "unicode entry"},
      {prefix + "assets/implicit/child.txt", "child"},
      {prefix + "assets/empty.bin", ""},
      {encodedPrefix + "assets/hello.txt", "hello from the package"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto request = WebRequest::Get(*engine, c.url);
    // A package read keeps to the same timing as a plain file: not done on return from Get, done
    // after one step.
    EXPECT_FALSE(request->isDone());
    engine->Step(1.0 / 60.0);
    ASSERT_TRUE(request->isDone());
    EXPECT_EQ(request->error(), "");
    EXPECT_EQ(request->text(), c.content);

    const WebResult now = WebRequest::ReadNow(c.url);
    EXPECT_TRUE(now.ok) << now.error;
    EXPECT_EQ(std::string(now.bytes.begin(), now.bytes.end()), c.content);
  }
}

TEST_F(WebRequestTest, ReadsTheContentPathOfTheAndroidLayout) {
  EngineConfig config;
  config.application.platform = Platform::Android;
  config.application.contentDir = Root() / "content";
  // The layout is worked out from the configuration when the engine is built, so the package can
  // be written only after this, at the data path the engine reports.
  TestEngine android(config);
  const std::string& contentPath = android->application().contentPath();
  ASSERT_TRUE(contentPath.starts_with("jar:file://")) << contentPath;
  MakePackage(android->application().dataPath(), SamplePackage());

  // The entry is stored as "assets/scenes/Boot.json", so this lookup works only if the content
  // path already ends inside the package's "assets" directory.
  auto request = WebRequest::Get(*android, contentPath + "/scenes/Boot.json");
  ASSERT_TRUE(WaitDone(*android, *request, 3));
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->text(), "{\"scene\":\"Boot\"}");
  // A file-system check cannot see inside the package, so it reports the entry as missing.
  EXPECT_FALSE(WebRequest::Exists(contentPath + "/scenes/Boot.json"));
  // The package itself is an ordinary file, so the check does find that.
  EXPECT_TRUE(WebRequest::Exists(android->application().dataPath()));
}

TEST_F(WebRequestTest, JarUrlSplitsThePackageFromTheEntry) {
  std::string error;
  // The "!/" separates the two parts and belongs to neither, so the entry name has no leading
  // slash. Percent escapes are decoded on both sides: "app%201" is "app 1", not an escape of three
  // digits.
  const auto jar = JarUrl::Parse("jar:file:///data/app%201/base.apk!/assets/a%20b/c.txt", error);
  ASSERT_TRUE(jar.has_value()) << error;
  EXPECT_EQ(jar->packagePath(), "/data/app 1/base.apk");
  EXPECT_EQ(jar->entryName(), "assets/a b/c.txt");
}

TEST_F(WebRequestTest, ReportsACorruptPackageEntry) {
  const fs::path package = Root() / "base.apk";
  const std::string payload = "this content will be damaged on disk";
  MakePackage(package, {{"assets/data.txt", payload}, {"assets/ok.txt", "intact"}});
  std::string raw = ReadWhole(package);
  // Works because the payload lies in the package uncompressed; the ASSERT stops the test if it
  // cannot be found.
  const std::size_t at = raw.find(payload);
  ASSERT_NE(at, std::string::npos);
  // Flips one bit of the sixth payload byte, turning the 'c' of "content" into 'C'. The length and
  // the zip structure stay intact, so only the checksum can reveal the damage.
  raw[at + 5] = static_cast<char>(raw[at + 5] ^ 0x20);
  WriteFile(package, raw);

  const std::string base = "jar:file://" + package.generic_string() + "!/assets/";
  const WebResult bad = WebRequest::ReadNow(base + "data.txt");
  EXPECT_FALSE(bad.ok);
  EXPECT_THAT(bad.bytes, IsEmpty());
  EXPECT_THAT(bad.error, HasSubstr("corrupt package"));
  EXPECT_THAT(bad.error, HasSubstr("CRC"));

  // The stepped form must report the same error text as the synchronous one.
  auto request = WebRequest::Get(*engine, base + "data.txt");
  engine->Step(1.0 / 60.0);
  ASSERT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), bad.error);

  // Damage to one entry does not make the rest of the package unreadable.
  const WebResult good = WebRequest::ReadNow(base + "ok.txt");
  EXPECT_TRUE(good.ok) << good.error;
}

// --- existence ---------------------------------------------------------------------------------

TEST_F(WebRequestTest, ExistsLooksAtTheFileSystemOnly) {
  WriteFile(Root() / "here.txt", "x");
  const fs::path package = Root() / "base.apk";
  MakePackage(package, SamplePackage());
  struct Case {
    std::string pathOrUrl;
    bool exists;
  };
  // Directories count as existing. Addresses that are not on the file system, a bad percent escape
  // and an empty string all give false rather than an error.
  const std::vector<Case> cases = {
      {(Root() / "here.txt").string(), true},
      {FileUrlOf(Root() / "here.txt"), true},
      {Root().string(), true},
      {(Root() / "missing.txt").string(), false},
      {FileUrlOf(Root() / "missing.txt"), false},
      {package.string(), true},
      // On purpose: the entry is in the package, but a file-system check cannot see it.
      {"jar:file://" + package.generic_string() + "!/assets/hello.txt", false},
      {"http://127.0.0.1:1/x", false},
      {"file:///a%zz", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WebRequest::Exists(c.pathOrUrl), c.exists) << c.pathOrUrl;
  }
}

// --- errors ------------------------------------------------------------------------------------

TEST_F(WebRequestTest, ReportsClearErrors) {
  fs::create_directories(Root() / "folder");
  const fs::path package = Root() / "base.apk";
  MakePackage(package, SamplePackage());
  WriteFile(Root() / "not-a-zip.apk", "plain text, not a package");
  const std::string jar = "jar:file://" + package.generic_string() + "!/";
  struct Case {
    std::string url;
    std::string error;  // a piece of the expected message
  };
  // The rows go from scheme and URL syntax through the file system to package names. Entry names
  // are checked after decoding, so "%2E%2E" is refused like "..". They are case-sensitive, so
  // "Assets" does not match "assets". A directory is recognised with or without its trailing
  // slash, and also when only a child entry implies it.
  const std::vector<Case> cases = {
      {"ftp://x", "unsupported URL scheme 'ftp' in 'ftp://x'"},
      {"gopher:thing", "unsupported URL scheme 'gopher' in 'gopher:thing'"},
      {"", "empty URL"},
      {"file:///a%zz", "malformed URL 'file:///a%zz': bad percent escape '%zz'"},
      {"file:///a%2", "bad percent escape"},
      {"file:///a%00b", "encoded NUL"},
      {"file://elsewhere/x.txt", "file URL names host 'elsewhere'"},
      {"file:relative.txt", "names an absolute path"},
      {"file://", "names no path"},
      {(Root() / "missing.txt").string(), "file not found: '" + (Root() / "missing.txt").string()},
      {FileUrlOf(Root() / "missing.txt"), "file not found"},
      {(Root() / "folder").string(), "is a directory, not a file"},
      {FileUrlOf(Root() / "folder"), "is a directory, not a file"},
      {"jar:file://" + package.generic_string(), "needs '!/'"},
      {"jar:file://" + package.generic_string() + "!assets/hello.txt", "needs '!/'"},
      {"jar:http://host/base.apk!/assets/hello.txt", "wraps a file URL"},
      {"jar:file://" + (Root() / "nope.apk").generic_string() + "!/assets/hello.txt",
       "package not found: '" + (Root() / "nope.apk").generic_string() + "'"},
      {"jar:file://" + (Root() / "not-a-zip.apk").generic_string() + "!/assets/hello.txt",
       "cannot open package"},
      {"jar:file://" + (Root() / "folder").generic_string() + "!/assets/hello.txt",
       "is not a regular file"},
      {jar + "assets/absent.txt", "entry not found: 'assets/absent.txt'"},
      {jar + "Assets/hello.txt", "entry not found"},
      {jar + "assets/explicit", "is a directory, not a file"},
      {jar + "assets/explicit/", "is a directory, not a file"},
      {jar + "assets/implicit", "is a directory, not a file"},
      {jar + "assets/../assets/hello.txt", "'..' segment"},
      {jar + "../outside.txt", "'..' segment"},
      {jar + "assets/%2E%2E/hello.txt", "'..' segment"},
      {jar + "assets/..", "'..' segment"},
      {jar + "/assets/hello.txt", "absolute entry name"},
      {jar + "assets\\hello.txt", "backslash"},
      {jar + "assets//hello.txt", "empty segment"},
      {jar + "./assets/hello.txt", "'.' segment"},
      {jar, "names no entry"},
  };
  // Each row goes through both forms, and the messages must be identical, not merely share the
  // expected piece.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const WebResult now = WebRequest::ReadNow(c.url);
    EXPECT_FALSE(now.ok);
    EXPECT_THAT(now.bytes, IsEmpty());
    EXPECT_THAT(now.error, HasSubstr(c.error));

    auto request = WebRequest::Get(*engine, c.url);
    // Even an error that the URL alone reveals waits for the next frame, so a callback attached
    // after Get is not missed.
    EXPECT_FALSE(request->isDone());
    bool called = false;
    request->completed = [&](WebRequest&) { called = true; };
    engine->Step(1.0 / 60.0);
    ASSERT_TRUE(request->isDone());
    EXPECT_TRUE(called);
    EXPECT_EQ(request->error(), now.error);
    EXPECT_THAT(request->bytes(), IsEmpty());
    // Progress means finished, not successful: it reaches 1 on failure too.
    EXPECT_FLOAT_EQ(request->progress(), 1.0f);
  }
  // Failures are handed to the caller through error() and leave no warning in the log.
  EXPECT_THAT(problems, IsEmpty());
}

TEST_F(WebRequestTest, RefusesPipesInsteadOfHanging) {
  // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
  // here. The kind of file therefore has to be found out without such a blocking open, or this
  // test would hang.
  const fs::path fifo = Root() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const WebResult now = WebRequest::ReadNow(fifo.string());
  EXPECT_FALSE(now.ok);
  EXPECT_THAT(now.error, HasSubstr("is not a regular file"));
}

TEST_F(WebRequestTest, TheSynchronousFormRefusesHttp) {
  // Both schemes are refused with a message that names the URL, so the caller can tell which
  // request has to go through Get instead.
  for (const std::string url : {"http://127.0.0.1:1/x", "https://example.invalid/y"}) {
    const WebResult now = WebRequest::ReadNow(url);
    EXPECT_FALSE(now.ok);
    EXPECT_THAT(now.error, HasSubstr("synchronously"));
    EXPECT_THAT(now.error, HasSubstr(url));
  }
}

// --- HTTP --------------------------------------------------------------------------------------

TEST_F(WebRequestTest, GetsTheWholeBodyOverHttp) {
  // 300 KiB, or 307200 bytes, with every byte value in it, so a cut-off or altered body shows. It
  // is declared before the server because the route refers to it.
  const std::string body = BinaryBody(300 * 1024);
  LocalServer server([&](httplib::Server& s) {
    s.Get("/blob", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/octet-stream");
    });
  });
  int calls = 0;
  auto request = WebRequest::Get(*engine, server.Url("/blob"));
  request->completed = [&](WebRequest& r) {
    ++calls;
    EXPECT_TRUE(r.isDone());
  };
  EXPECT_FALSE(request->isDone());
  ASSERT_TRUE(WaitDone(*engine, *request));
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->bytes().size(), body.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print both large bodies.
  EXPECT_TRUE(request->text() == body);
  EXPECT_FLOAT_EQ(request->progress(), 1.0f);
  engine->Step(1.0 / 60.0);
  EXPECT_EQ(calls, 1);
}

TEST_F(WebRequestTest, MapsHttpStatusesToResults) {
  LocalServer server([](httplib::Server& s) {
    // One route serves all rows: the number in the path becomes both the status and part of the
    // body, so "/status/404" answers 404 with "status body 404".
    s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("status body " + std::string(req.matches[1]), "text/plain");
    });
  });
  struct Case {
    int status;
    std::string error;  // empty: success with the body
  };
  const std::vector<Case> cases = {
      {200, ""},
      {201, ""},
      {404, "HTTP 404 Not Found"},
      {500, "HTTP 500 Internal Server Error"},
      {403, "HTTP 403 Forbidden"},
  };
  // Both 2xx rows succeed with their body. For the others the error is the status line, and the
  // body the server sent is dropped, so bytes() stays empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    auto request = WebRequest::Get(*engine, server.Url("/status/" + std::to_string(c.status)));
    ASSERT_TRUE(WaitDone(*engine, *request));
    EXPECT_EQ(request->error(), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(request->text(), "status body " + std::to_string(c.status));
    } else {
      EXPECT_THAT(request->bytes(), IsEmpty());
    }
  }
}

TEST_F(WebRequestTest, ReportsAnUnreachableServer) {
  std::string url;
  {
    // Binds a port and gives it up at the end of this block. The URL then points at a local port
    // where nothing is expected to listen, and the connection fails quickly without needing an
    // outside host.
    LocalServer closed([](httplib::Server&) {});
    url = closed.Url("/x");
  }
  auto request = WebRequest::Get(*engine, url);
  ASSERT_TRUE(WaitDone(*engine, *request));
  EXPECT_THAT(request->error(), HasSubstr("HTTP request failed"));
  EXPECT_THAT(request->bytes(), IsEmpty());
}

TEST_F(WebRequestTest, AbortStopsAnHttpRequest) {
  LocalServer server([](httplib::Server& s) {
    s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      // Long enough for the request to be still waiting when it is aborted after one frame.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      res.set_content("too late", "text/plain");
    });
  });
  bool called = false;
  auto request = WebRequest::Get(*engine, server.Url("/slow"));
  request->completed = [&](WebRequest&) { called = true; };
  engine->Step(1.0 / 60.0);
  request->Abort();
  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), "request aborted");
  // The WebRequest is done at once, but the HttpClient underneath may need more frames to let go
  // of its own request, so the test steps until that has drained, for at most 5000 rounds or
  // roughly five seconds.
  HttpClient& client = engine->Service<HttpClient>();
  for (int i = 0; i < 5000 && client.pending() > 0; ++i) {
    engine->Step(1.0 / 60.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(client.pending(), 0u);
  // Checked after the drain, when a late result would have had its chance to call back or
  // overwrite the abort error.
  EXPECT_FALSE(called);
  EXPECT_EQ(request->error(), "request aborted");
  EXPECT_THAT(request->bytes(), IsEmpty());
}

TEST_F(WebRequestTest, HandsAMalformedHttpUrlBackAsAnError) {
  // A URL with no host passes Get without complaint and fails on the HTTP path, with the same
  // message prefix as an unreachable server, so callers handle both in one place.
  auto request = WebRequest::Get(*engine, "http://");
  EXPECT_FALSE(request->isDone());
  ASSERT_TRUE(WaitDone(*engine, *request));
  EXPECT_THAT(request->error(), HasSubstr("HTTP request failed"));
}

}  // namespace
}  // namespace engine::testing
