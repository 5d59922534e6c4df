/*
 * Checks reading an asset bundle by URL, from a file, a local HTTP server or the bundle cache,
 * while a test engine steps frames. A request is started first and given its completed callback
 * afterwards, so it must not finish before the next Step; Run relies on this, and the tests of
 * cache hits and shutdown look at it directly. BundleServer counts requests, which shows whether
 * the network or the cache answered, and the name of the panel's root shows which bundle was
 * opened.
 */
#include "platform/assets/asset_bundle_request.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "bundle_fixtures.h"
#include "platform/assets/asset_bundle.h"
#include "platform/assets/bundle_cache.h"
#include "platform/assets/bundle_writer.h"
#include "platform/assets/template_object.h"
#include "platform/net/web_request.h"
#include "support/step_until.h"
#include "support/test_engine.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Builds a bundle in memory with one template whose root carries the given name, so different
// names give different bytes and PanelName can tell the bundles apart. The name goes into the JSON
// unescaped and must not contain quotes or backslashes.
std::vector<std::uint8_t> PanelBundle(std::string_view rootName) {
  BundleWriter writer;
  writer.Add("panel", "TemplateObject", "panel.json",
             testing::BytesOf(R"({"name": ")" + std::string(rootName) + R"("})"));
  return writer.Finish();
}

// Creates missing parent folders and replaces the whole file, which lets a test overwrite a file
// the cache has kept.
void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::string FileUrlOf(const fs::path& path) {
  return "file://" + path.generic_string();
}

// The root name of the bundle's "panel" template, or "" when there is none.
std::string PanelName(AssetBundle* bundle) {
  // Null is accepted so that the result of TakeBundle can be passed straight in; a failed read
  // then shows as a wrong name instead of a crash.
  if (bundle == nullptr) return "";
  auto panel = bundle->LoadAsset<TemplateObject>("panel");
  return panel && panel->root() ? panel->root()->name() : "";
}

// A cpp-httplib server on 127.0.0.1 and an ephemeral port serving one bundle file at "/b", and
// counting the requests it answers. Stopped with the object.
class BundleServer {
 public:
  BundleServer() {
    // The handler runs on the server's threads while the test changes the body and reads the
    // counter, hence the mutex and the atomic. Requests for other paths do not reach it and are
    // not counted.
    server_.Get("/b", [this](const httplib::Request&, httplib::Response& res) {
      ++requests_;
      const std::lock_guard lock(mutex_);
      res.set_content(body_, "application/octet-stream");
    });
    // A connection closes after one request, so no idle one is left over when the server is
    // stopped.
    server_.set_keep_alive_max_count(1);
    // Binding before the thread starts makes the port known by the time the constructor returns,
    // so Url can be used at once.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a local port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // listen_after_bind blocks in its own thread. Waiting for it to run matters to the destructor
    // too, because stop acts on a running server. The wait is bounded at 2,000 sleeps of 1 ms.
    for (int i = 0; i < 2000 && !server_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~BundleServer() {
    // Stopping makes the listening call return, so the join can end. The join must come before the
    // members go: destroying a joinable std::thread terminates the program.
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  // The handler and the thread hold a pointer to this object, so it must stay in place.
  BundleServer(const BundleServer&) = delete;
  BundleServer& operator=(const BundleServer&) = delete;

  // Takes the same lock as the handler, so a response carries the old bytes or the new ones, not a
  // mixture.
  void Serve(const std::vector<std::uint8_t>& bytes) {
    const std::lock_guard lock(mutex_);
    body_.assign(bytes.begin(), bytes.end());
  }
  int requests() const { return requests_.load(); }
  std::string Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

 private:
  httplib::Server server_;
  std::mutex mutex_;
  std::string body_;
  std::atomic<int> requests_{0};
  int port_ = 0;
  std::thread thread_;
};

class AssetBundleRequestTest : public ::testing::Test {
 protected:
  // Starts the read and steps frames until it is done (a bounded wait on the local server); the
  // request must not be done before the first frame.
  std::shared_ptr<AssetBundleRequest> Run(
      const std::function<std::shared_ptr<AssetBundleRequest>(Engine&)>& start) {
    auto request = start(*engine);
    // Set after the start call has returned; a request that completed inside that call would be
    // missed here.
    request->completed = [this](AssetBundleRequest&) { ++completions; };
    EXPECT_FALSE(request->isDone());
    testing::StepUntil(*engine, 1.0 / 60.0, [&] { return request->isDone(); });
    EXPECT_TRUE(request->isDone());
    // One frame more than needed, so that a callback run twice would show in the count.
    engine->Step(1.0 / 60.0);
    return request;
  }

  testing::TestEngine engine;
  // Run adds to this and does not reset it, so it sums over several requests in a test.
  int completions = 0;
};

TEST_F(AssetBundleRequestTest, ReadsABundleFromAFileUrl) {
  const fs::path file = engine.dir.path() / "content" / "ui" / "hall.bundle";
  WriteFile(file, PanelBundle("Hall"));
  auto request = Run(
      [&](Engine& e) { return AssetBundleRequest::Read(e, FileUrlOf(file), "ui/hall.bundle"); });
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(request->error(), "");
  EXPECT_FALSE(request->fromCache());
  EXPECT_EQ(request->url(), FileUrlOf(file));
  std::unique_ptr<AssetBundle> bundle = request->TakeBundle();
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->name(), "ui/hall.bundle");
  EXPECT_EQ(PanelName(bundle.get()), "Hall");
  EXPECT_FALSE(request->TakeBundle()) << "the bundle is handed over once";
}

// The expected texts are not written out but obtained by causing the same failures directly:
// ReadNow on the missing file, and Open on the same plain text under the same bundle name.
TEST_F(AssetBundleRequestTest, FailuresCarryTheReadsOrTheOpeningsReason) {
  const fs::path missing = engine.dir.path() / "missing.bundle";
  const fs::path text = engine.dir.path() / "text.bundle";
  WriteFile(text, testing::BytesOf("plain text"));
  std::string openError;
  ASSERT_FALSE(AssetBundle::Open(*engine, "t.bundle", testing::BytesOf("plain text"), openError));

  struct Case {
    std::string url;
    std::string expected;
  };
  const Case cases[] = {
      {FileUrlOf(missing), WebRequest::ReadNow(FileUrlOf(missing)).error},
      {FileUrlOf(text), openError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // An empty expectation would match a request that reported no error at all.
    ASSERT_FALSE(c.expected.empty());
    completions = 0;
    // Both ways of reading must report the same reason, and a failure runs the callback as a
    // success does: two runs, two completions.
    for (const bool cached : {false, true}) {
      auto request = Run([&](Engine& e) {
        return cached ? AssetBundleRequest::ReadCached(e, c.url, "t.bundle", std::string(32, 'c'))
                      : AssetBundleRequest::Read(e, c.url, "t.bundle");
      });
      EXPECT_EQ(request->error(), c.expected);
      EXPECT_FALSE(request->TakeBundle());
    }
    EXPECT_EQ(completions, 2);
  }
  // Neither the missing file nor the text that is no bundle left anything in the cache under the
  // hash asked for.
  EXPECT_FALSE(engine->Service<BundleCache>().Contains(std::string(32, 'c')));
}

TEST_F(AssetBundleRequestTest, CachedReadsGoToTheServerOnlyWhenTheCacheCannotAnswer) {
  BundleServer server;
  const std::vector<std::uint8_t> v1 = PanelBundle("Version1");
  const std::vector<std::uint8_t> v2 = PanelBundle("Version2");
  const std::string h1 = ContentHash(v1);
  const std::string h2 = ContentHash(v2);
  // The steps below need two different keys; equal hashes would let the cache answer for the
  // second version.
  ASSERT_NE(h1, h2);
  BundleCache& cache = engine->Service<BundleCache>();
  auto read = [&](const std::string& hash) {
    return Run([&](Engine& e) {
      return AssetBundleRequest::ReadCached(e, server.Url("/b"), "hall.bundle", hash);
    });
  };

  server.Serve(v1);
  auto first = read(h1);
  EXPECT_EQ(first->error(), "");
  EXPECT_FALSE(first->fromCache());
  // The temporary pointer from TakeBundle lives until the end of the full expression, so the
  // bundle is still there while PanelName reads it.
  EXPECT_EQ(PanelName(first->TakeBundle().get()), "Version1");
  EXPECT_EQ(server.requests(), 1);
  EXPECT_EQ(cache.Load(h1), v1);

  auto second = read(h1);
  EXPECT_TRUE(second->fromCache());
  EXPECT_EQ(PanelName(second->TakeBundle().get()), "Version1");
  EXPECT_EQ(server.requests(), 1) << "a kept file is not read again";

  // A damaged kept file is dropped and read again.
  std::vector<std::uint8_t> damaged = v1;
  // Flipping bits in the middle byte keeps the length, so the damage can be found by the content
  // but not by the size.
  damaged[damaged.size() / 2] ^= 0x55;
  // The cache keeps a file under its hash as the name, which is how the test reaches it.
  WriteFile(cache.directory() / h1, damaged);
  auto third = read(h1);
  EXPECT_FALSE(third->fromCache());
  EXPECT_EQ(PanelName(third->TakeBundle().get()), "Version1");
  EXPECT_EQ(server.requests(), 2);
  EXPECT_EQ(cache.Load(h1), v1) << "the fresh copy is kept";

  // A new build: another hash reads the server again.
  server.Serve(v2);
  // The URL is the same as before, so it is the hash and not the address that decides whether the
  // cache answers.
  auto fourth = read(h2);
  EXPECT_FALSE(fourth->fromCache());
  EXPECT_EQ(PanelName(fourth->TakeBundle().get()), "Version2");
  EXPECT_EQ(server.requests(), 3);
  EXPECT_EQ(cache.Load(h2), v2);

  // Bytes that do not match the hash asked for are opened but not kept.
  const std::string h3 = std::string(32, 'e');
  // The server still holds the second version, whose hash is h2. The caller gets a usable bundle
  // without an error, but nothing is stored under h3, where it would stand for content it is not.
  auto fifth = read(h3);
  EXPECT_EQ(fifth->error(), "");
  EXPECT_EQ(PanelName(fifth->TakeBundle().get()), "Version2");
  EXPECT_EQ(server.requests(), 4);
  EXPECT_FALSE(cache.Contains(h3));
  // Five reads, one callback each, whether the cache or the server answered.
  EXPECT_EQ(completions, 5);
}

// The server has no route for "/none" and answers 404 itself. The status becomes the request's
// error, and the body of the reply is not stored under the hash.
TEST_F(AssetBundleRequestTest, HttpErrorsAreTheWebRequestsError) {
  BundleServer server;
  auto request = Run([&](Engine& e) {
    return AssetBundleRequest::ReadCached(e, server.Url("/none"), "x.bundle", std::string(32, 'a'));
  });
  EXPECT_EQ(request->error(), "HTTP 404 Not Found");
  EXPECT_FALSE(engine->Service<BundleCache>().Contains(std::string(32, 'a')));
}

TEST_F(AssetBundleRequestTest, MalformedHashesReadWithoutTheCache) {
  const fs::path file = engine.dir.path() / "content" / "hall.bundle";
  WriteFile(file, PanelBundle("Hall"));
  const fs::path persistent = engine->application().persistentDataPath();
  // A path with parent segments, upper-case digits, and one digit too few. The cache uses the hash
  // as a file name, so the first would point outside its folder if it were joined to it. A
  // manifest hands out hashes in lower case, the form the cache takes.
  for (const std::string& hash :
       {std::string("../../content/hall.bundle"), std::string(32, 'A'), std::string(31, 'a')}) {
    SCOPED_TRACE(hash);
    auto request = Run([&](Engine& e) {
      return AssetBundleRequest::ReadCached(e, FileUrlOf(file), "hall.bundle", hash);
    });
    EXPECT_EQ(request->error(), "");
    EXPECT_FALSE(request->fromCache());
    EXPECT_EQ(PanelName(request->TakeBundle().get()), "Hall");
  }
  // The folder does not even exist, so these reads stored nothing. The source file must survive as
  // well: the cache drops kept files that do not match their hash, and the first value must not
  // lead it there.
  EXPECT_FALSE(fs::exists(persistent / "BundleCache"));
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(AssetBundleRequestTest, ACacheHitNeverCompletesInsideTheCall) {
  const std::vector<std::uint8_t> bytes = PanelBundle("Kept");
  std::string error;
  // Puts the bytes in the cache directly, so the hit below needs no earlier download.
  ASSERT_TRUE(engine->Service<BundleCache>().Store(ContentHash(bytes), bytes, error)) << error;
  auto request = AssetBundleRequest::ReadCached(*engine, "http://127.0.0.1:9/never-asked",
                                                "k.bundle", ContentHash(bytes));
  int calls = 0;
  request->completed = [&](AssetBundleRequest& r) {
    ++calls;
    EXPECT_TRUE(r.isDone());
  };
  // The bytes are already on disk, yet the request waits for the next Step, which gives the caller
  // time to set the callback after ReadCached returns.
  EXPECT_FALSE(request->isDone());
  engine->Step(1.0 / 60.0);
  EXPECT_TRUE(request->isDone());
  EXPECT_TRUE(request->fromCache());
  EXPECT_EQ(request->error(), "");
  // A second frame shows that the callback does not run again.
  engine->Step(1.0 / 60.0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(PanelName(request->TakeBundle().get()), "Kept");
}

TEST_F(AssetBundleRequestTest, ARequestCutShortByShutdownEndsWithAnError) {
  // A second engine, so that it can be destroyed in mid-test while the fixture's own stays alive.
  auto other = std::make_unique<testing::TestEngine>();
  const std::vector<std::uint8_t> bytes = PanelBundle("Kept");
  const fs::path file = other->dir.path() / "b.bundle";
  WriteFile(file, bytes);
  std::string error;
  ASSERT_TRUE((*other)->Service<BundleCache>().Store(ContentHash(bytes), bytes, error)) << error;
  int calls = 0;
  // One request the cache could answer and one plain file read. Neither gets a frame, so both are
  // still pending when the engine goes.
  std::vector<std::shared_ptr<AssetBundleRequest>> requests = {
      AssetBundleRequest::ReadCached(**other, FileUrlOf(file), "b.bundle", ContentHash(bytes)),
      AssetBundleRequest::Read(**other, FileUrlOf(file), "b.bundle"),
  };
  for (auto& request : requests) request->completed = [&](AssetBundleRequest&) { ++calls; };
  // The shared pointers keep the requests alive beyond their engine, so their final state can
  // still be read.
  other.reset();
  for (auto& request : requests) {
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->error(), "engine shut down before the request finished");
    EXPECT_FALSE(request->TakeBundle());
  }
  // Shutdown marks the requests done and sets the error but does not run the callbacks, so code
  // that waits for completed alone hears nothing.
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace engine
