// The unpacking service: the queue and its folding of queued jobs, one job at a time on its own
// worker, callbacks on the main thread one frame after the work ended, entry names (folders,
// backslashes, UTF-8), names that would leave the destination, damaged and missing archives.
// The worker is waited for by stepping frames, with a bounded wall-clock limit.

#include "boot/unzip_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "boot/unzipper.h"
#include "platform/core/engine.h"
#include "platform/core/pending_work.h"
#include "support/case_names.h"
#include "support/step_until.h"
#include "support/test_engine.h"

namespace {

namespace fs = std::filesystem;
using engine::testing::TempDir;
using engine::testing::TestEngine;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct Entry {
  std::string name;
  std::string content;  // ignored for names ending in "/"
};

// Writes a ZIP with the entries in order, names stored exactly as given (no clean-up by the
// writer). `store` keeps the data uncompressed, so that tests can damage it on purpose.
void WriteZip(const fs::path& file, const std::vector<Entry>& entries, bool store = false) {
  fs::create_directories(file.parent_path());
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  // A fatal assertion needs a function returning void, and it leaves just this function: the
  // calling test goes on.
  ASSERT_NE(archive, nullptr) << "zip_open: " << error;
  for (const Entry& entry : entries) {
    // Only a forward slash makes a real folder entry here. A name such as "win\" goes on below and
    // is stored as an empty file, so the unpacking code has to recognise it as a folder by itself.
    if (!entry.name.empty() && entry.name.back() == '/') {
      ASSERT_GE(zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8), 0) << entry.name;
      continue;
    }
    // The last argument 0 leaves the buffer with the caller. libzip reads it as late as zip_close,
    // so the entries must stay alive and unchanged until then.
    zip_source_t* source =
        zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    ASSERT_NE(source, nullptr);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // On success the archive owns the source. On failure it still belongs to the caller and has to
    // be freed before the archive is dropped.
    if (index < 0) {
      zip_source_free(source);
      zip_discard(archive);
      FAIL() << "zip_file_add " << entry.name;
    }
    if (store) {
      ASSERT_EQ(zip_set_file_compression(archive, index, ZIP_CM_STORE, 0), 0);
    }
  }
  // The package is written to disk here; until this call the additions exist only in memory.
  ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// A file that cannot be opened reads as empty text, the same as an empty file. Tests that care
// about the difference also check FilesBelow.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every regular file below `root`, as relative paths with "/" separators, sorted.
std::vector<std::string> FilesBelow(const fs::path& root) {
  std::vector<std::string> files;
  // The directory iterator would throw on a missing root, while "nothing was written" is a valid
  // result for the tests.
  if (!fs::exists(root)) return files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (item.is_regular_file()) files.push_back(fs::relative(item.path(), root).generic_string());
  }
  // Directory iteration has no fixed order, so the list is sorted to be comparable.
  std::sort(files.begin(), files.end());
  return files;
}

class UnzipManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = &engine->CreateObject("UnzipManager").AddComponent<UnzipManager>();
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, engine::LogLevel level) {
          // Other levels are dropped, so that a test can demand exactly one exception line for a
          // failed job.
          if (level == engine::LogLevel::Exception) exceptions.push_back(message);
        });
  }

  // One frame, and a note of the callbacks' thread.
  void Step() { engine->Step(0.02); }
  // Steps frames until `done` holds, in real time while a job is in flight; false when nothing
  // is in flight and `done` still does not hold, or when a worker is stuck.
  bool StepUntil(const std::function<bool()>& done) {
    return engine::testing::StepUntil(*engine, 0.02, done) >= 0;
  }
  // Queues `zip` into `dst` with callbacks that record what they were called with.
  void Queue(const fs::path& zip, const fs::path& dst) {
    manager->Unzip(
        zip.string(), dst.string(),
        [this](const std::string& src) {
          successes.push_back(src);
          threads.push_back(std::this_thread::get_id());
        },
        [this](const std::string& error) {
          failures.push_back(error);
          threads.push_back(std::this_thread::get_id());
        },
        [this](float progress) { updates.push_back(progress); });
  }
  bool Reported() const { return successes.size() + failures.size() > 0; }

  std::vector<std::string> exceptions;  // before the engine: its log writes here
  TestEngine engine;
  TempDir dir;
  UnzipManager* manager = nullptr;
  std::vector<std::string> successes;
  std::vector<std::string> failures;
  std::vector<float> updates;
  std::vector<std::thread::id> threads;
};

// One archive with what must be on disk afterwards. Files are compared as a complete list, so an
// extra file fails the test, while folders are merely checked for existence.
struct LayoutCase {
  const char* name;
  std::vector<Entry> entries;
  std::vector<std::string> files;    // expected regular files below the destination
  std::vector<std::string> folders;  // expected folders below the destination
};

// GoogleTest finds this by argument type and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

const LayoutCase kLayouts[] = {
    {"plain files and nested folders",
     {{"a.txt", "alpha"}, {"lua/Main.lua", "print(1)"}, {"lua/data/tips.txt", "tip"}},
     {"a.txt", "lua/Main.lua", "lua/data/tips.txt"},
     {"lua", "lua/data"}},
    {"a folder entry only makes the folder",
     {{"empty/", ""}, {"nested/deeper/", ""}},
     {},
     {"empty", "nested", "nested/deeper"}},
    {"backslash names land under forward-slash paths",
     {{"bundles\\ui\\panel.ab", "panel"}, {"win\\", ""}},
     {"bundles/ui/panel.ab"},
     {"bundles", "bundles/ui", "win"}},
    {"UTF-8 names are kept as they are", {{"数据/说明.txt", "中文"}}, {"数据/说明.txt"}, {"数据"}},
    {"an empty file", {{"zero.bin", ""}}, {"zero.bin"}, {}},
    {"a file larger than one block", {{"big.bin", std::string(10'000, 'x')}}, {"big.bin"}, {}},
    {"a name that looks like a temporary name of another entry",
     {{"a.txt", "a"}, {".a.txt.~0", "not a temporary file"}},
     {".a.txt.~0", "a.txt"},
     {}},
    {"'.' segments stay inside",
     {{"./here.txt", "h"}, {"a/./b.txt", "b"}},
     {"a/b.txt", "here.txt"},
     {"a"}},
};

class UnzipLayout : public UnzipManagerTest, public ::testing::WithParamInterface<LayoutCase> {};

// Packs the case, unpacks it through the queue and compares the file list, the folders and each
// file's content.
TEST_P(UnzipLayout, WritesEveryEntryBelowTheDestination) {
  const LayoutCase& c = GetParam();
  const fs::path zip = dir.path() / "res.zip";
  WriteZip(zip, c.entries);
  const fs::path dst = dir.path() / "out";
  Queue(zip, dst);
  ASSERT_TRUE(StepUntil([&] { return Reported(); }));
  // The message is evaluated only when the check fails, and then the list has a first element.
  ASSERT_TRUE(failures.empty()) << failures.front();
  EXPECT_THAT(successes, ElementsAre(zip.string()));
  std::vector<std::string> expected = c.files;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesBelow(dst), expected);
  for (const std::string& folder : c.folders) EXPECT_TRUE(fs::is_directory(dst / folder)) << folder;
  for (const Entry& entry : c.entries) {
    if (entry.name.back() == '/' || entry.name.back() == '\\') continue;  // folders
    std::string path = entry.name;
    std::replace(path.begin(), path.end(), '\\', '/');
    EXPECT_EQ(ReadText(dst / path), entry.content) << entry.name;
  }
  EXPECT_EQ(manager->currentZipper(), nullptr);
  EXPECT_TRUE(fs::exists(dir.path() / "res.zip"));  // the package itself stays
}

INSTANTIATE_TEST_SUITE_P(Archives, UnzipLayout, ::testing::ValuesIn(kLayouts),
                         engine::testing::PrintedCaseName());

// An entry name that must be refused, with a label for the test output.
struct EscapeCase {
  const char* name;
  std::string entry;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
  *os << c.name;
}

// The steps count, not merely a leading "..": "lua/../../escape.txt" goes down one folder and up
// two, ending one above the destination. The same shapes appear with backslashes, and the drive
// forms must be refused on every platform, even where "C:" would be an ordinary file name.
const EscapeCase kEscapes[] = {
    {"a parent step", "../escape.txt"},
    {"a parent step further in", "lua/../../escape.txt"},
    {"a parent step with backslashes", "..\\escape.txt"},
    {"a parent step between backslashes", "lua\\..\\..\\escape.txt"},
    {"a parent folder entry", "../up/"},
    {"an absolute name", "/tmp/escape.txt"},
    {"an absolute name with a backslash", "\\escape.txt"},
    {"a network name", "\\\\server\\share\\escape.txt"},
    {"a drive with a slash", "C:/escape.txt"},
    {"a drive with a backslash", "c:\\escape.txt"},
    {"a drive-relative name", "D:escape.txt"},
};

class UnzipEscape : public UnzipManagerTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(UnzipEscape, FailsNamingTheEntryBeforeWritingAnything) {
  const EscapeCase& c = GetParam();
  const fs::path zip = dir.path() / "evil.zip";
  // A harmless entry first: it must not be written either.
  WriteZip(zip, {{"good.txt", "fine"}, {c.entry, "gotcha"}, {"after.txt", "later"}});
  // The destination lies two levels down, so a file that climbed one level would land in "sub",
  // still inside the folder that FilesBelow searches.
  const fs::path dst = dir.path() / "sub" / "out";
  Queue(zip, dst);
  ASSERT_TRUE(StepUntil([&] { return Reported(); }));
  EXPECT_TRUE(successes.empty());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_THAT(failures[0], HasSubstr("'" + c.entry + "'"));
  // Since "good.txt" comes first in the archive, a missing destination shows that the names were
  // checked before the first write.
  EXPECT_FALSE(fs::exists(dst)) << "the destination was created";
  EXPECT_EQ(FilesBelow(dir.path()), std::vector<std::string>{"evil.zip"});
  EXPECT_THAT(exceptions, ElementsAre(HasSubstr(c.entry)));
}

INSTANTIATE_TEST_SUITE_P(Names, UnzipEscape, ::testing::ValuesIn(kEscapes),
                         engine::testing::PrintedCaseName());

// The commit's journal records every name as text: a name that is not UTF-8 is refused before
// anything is staged, so no staging folder is left beside the destination.
TEST_F(UnzipManagerTest, ANameThatIsNotUtf8FailsBeforeAnythingIsStaged) {
  const fs::path zip = dir.path() / "odd.zip";
  {
    // Stored as given, unflagged: the writer takes such bytes for another code page.
    int error = 0;
    zip_t* archive = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << "zip_open: " << error;
    static const std::string content = "bytes";
    for (const char* name : {"good.txt", "lua/\xff\x92/evil.txt"}) {
      zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
      ASSERT_NE(source, nullptr);
      ASSERT_GE(zip_file_add(archive, name, source, ZIP_FL_ENC_GUESS), 0) << name;
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
  }
  const fs::path dst = dir.path() / "sub" / "out";
  Queue(zip, dst);
  ASSERT_TRUE(StepUntil([&] { return Reported(); }));
  EXPECT_TRUE(successes.empty());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_THAT(failures[0], HasSubstr("not UTF-8"));
  EXPECT_EQ(FilesBelow(dir.path()), std::vector<std::string>{"odd.zip"});
}

TEST_F(UnzipManagerTest, ManyEntriesSpreadOverTheWorkersAreAllWritten) {
  // Sizes from empty to several output buffers, in many folders; two paths stored twice under
  // names that mean the same path (the later entry counts).
  std::vector<Entry> entries;
  std::map<std::string, std::string> expected;
  std::uint32_t state = 7;
  for (int i = 0; i < 300; ++i) {
    state = state * 1664525u + 1013904223u;
    const std::size_t size = i % 50 == 0 ? 0 : state % (i % 7 == 0 ? 300'000 : 9'000);
    std::string content(size, static_cast<char>('a' + i % 26));
    if (size > 0) content[size / 2] = static_cast<char>(i);
    const std::string name = "d" + std::to_string(i % 13) + "/s" + std::to_string(i % 5) + "/f" +
                             std::to_string(i) + ".bin";
    entries.push_back({name, content});
    expected[name] = content;
  }
  entries.push_back({"d1\\s1\\f1.bin", "stored again"});
  entries.push_back({"d2/./s2/f2.bin", "again, through a dot"});
  expected["d1/s1/f1.bin"] = "stored again";
  expected["d2/s2/f2.bin"] = "again, through a dot";
  const fs::path zip = dir.path() / "many.zip";
  WriteZip(zip, entries);
  const fs::path dst = dir.path() / "out";
  Queue(zip, dst);
  ASSERT_TRUE(StepUntil([&] { return Reported(); }));
  ASSERT_TRUE(failures.empty()) << failures.front();
  std::vector<std::string> names;
  for (const auto& [name, content] : expected) {
    names.push_back(name);
    EXPECT_EQ(ReadText(dst / name), content) << name;
  }
  EXPECT_EQ(FilesBelow(dst), names);  // no temporary file left behind
  EXPECT_FALSE(fs::exists(dir.path() / "out.staging"));
}

// Two jobs are the same when package and destination both match, and a new job is compared only
// with those still waiting. The running job has left the queue, so repeating it adds another.
TEST_F(UnzipManagerTest, TheSameJobQueuedTwiceIsOneJobButQueuedWhileRunningIsASecond) {
  const fs::path zip = dir.path() / "res.zip";
  WriteZip(zip, {{"a.txt", "a"}});
  const fs::path dst = dir.path() / "out";
  Queue(zip, dst);
  Queue(zip, dst);
  EXPECT_EQ(manager->zippers().size(), 1u);
  Queue(zip, dir.path() / "elsewhere");  // another destination is another job
  EXPECT_EQ(manager->zippers().size(), 2u);

  Step();  // the first job becomes the current one
  ASSERT_NE(manager->currentZipper(), nullptr);
  EXPECT_EQ(manager->currentZipper()->Dst, dst.string());
  ASSERT_EQ(manager->zippers().size(), 1u);
  Queue(zip, dst);  // the same job while it runs: queued again
  ASSERT_EQ(manager->zippers().size(), 2u);
  EXPECT_EQ(manager->zippers().back()->Dst, dst.string());

  // Of the four calls one was folded away, leaving three reports: "out" twice and "elsewhere"
  // once.
  ASSERT_TRUE(StepUntil([&] { return successes.size() == 3; }));
  EXPECT_TRUE(failures.empty());
  EXPECT_TRUE(manager->zippers().empty());
  EXPECT_EQ(ReadText(dir.path() / "elsewhere" / "a.txt"), "a");
}

// Splits the end of the work from its report: the worker is awaited without stepping a frame, so
// that the finished but unreported state can be seen.
TEST_F(UnzipManagerTest, ReportsOnTheMainThreadOneFrameAfterTheWorkEnded) {
  const fs::path zip = dir.path() / "res.zip";
  WriteZip(zip, {{"a.txt", std::string(5000, 'a')}});
  Queue(zip, dir.path() / "out");
  EXPECT_EQ(manager->currentZipper(), nullptr);  // nothing starts inside Unzip
  Step();
  // This pointer is used only up to the next Step, after which the manager has let go of the job.
  const Unzipper* job = manager->currentZipper();
  ASSERT_NE(job, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Sleeps instead of stepping, since a frame would let the manager notice the finished job and
  // call back.
  while (!job->Complete.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(job->Complete.load());
  EXPECT_FALSE(Reported());  // the work is over, but nothing has been called yet
  Step();
  EXPECT_THAT(successes, ElementsAre(zip.string()));
  EXPECT_THAT(threads, ElementsAre(std::this_thread::get_id()));
  EXPECT_EQ(manager->currentZipper(), nullptr);
}

TEST_F(UnzipManagerTest, JobsRunOneAfterAnotherInQueueOrder) {
  std::vector<std::string> order;
  for (const char* name : {"one", "two", "three"}) {
    const fs::path zip = dir.path() / (std::string(name) + ".zip");
    WriteZip(zip, {{std::string(name) + ".txt", name}});
    manager->Unzip(zip.string(), (dir.path() / "out").string(),
                   [&order, name](const std::string&) { order.push_back(name); }, {}, {});
  }
  engine::PendingWork& outside = engine->Service<engine::PendingWork>();
  EXPECT_EQ(outside.inFlight(), 3u);  // queued jobs are waited on too
  int busyFrames = 0;
  ASSERT_TRUE(StepUntil([&] {
    if (manager->currentZipper() != nullptr) {
      ++busyFrames;
      // At most one job is out of the queue at any time.
      EXPECT_EQ(manager->zippers().size() + order.size(), 2u);
    }
    return order.size() == 3;
  }));
  EXPECT_THAT(order, ElementsAre("one", "two", "three"));
  EXPECT_GE(busyFrames, 3);
  EXPECT_TRUE(outside.idle());
}

TEST_F(UnzipManagerTest, ProgressIsTheWrittenShareOfOneAndAHalfTimesThePackage) {
  const fs::path zip = dir.path() / "res.zip";
  const std::string content(300'000, 'p');
  // Stored without compression, the package is slightly larger than its content, which makes the
  // expected share easy to bound.
  WriteZip(zip, {{"p.bin", content}}, /*store=*/true);
  const auto length = static_cast<std::int64_t>(fs::file_size(zip));

  // Runs a job directly on the test's own thread, without a manager, so that its final counters
  // can be read with no timing involved.
  Unzipper job(zip.string(), (dir.path() / "direct").string());
  job.Run();
  ASSERT_TRUE(job.Complete.load());
  EXPECT_EQ(job.Error, "");
  EXPECT_EQ(job.TotalZipSize.load(), length * 3 / 2);
  EXPECT_EQ(job.UnzipSize.load(), static_cast<std::int64_t>(content.size()));

  Queue(zip, dir.path() / "out");
  ASSERT_TRUE(StepUntil([&] { return Reported(); }));
  EXPECT_THAT(successes, ElementsAre(zip.string()));
  // With 300,000 bytes of content and a total of about 450,000, progress ends just below 0.667 and
  // does not reach 1. How many updates arrive depends on the worker's speed, so only their range
  // is checked.
  for (float p : updates) {
    EXPECT_GE(p, 0.0f);
    EXPECT_LE(p, static_cast<float>(content.size()) / static_cast<float>(length * 3 / 2));
  }
}

TEST_F(UnzipManagerTest, ReplacesAnExistingFile) {
  const fs::path zip = dir.path() / "res.zip";
  WriteZip(zip, {{"lua/a.lua", "new"}});
  // The old text is longer than the new one: writing over it without truncating would leave its
  // tail behind and show in the comparison.
  dir.Write("out/lua/a.lua", "an older and much longer text");
  Queue(zip, dir.path() / "out");
  ASSERT_TRUE(StepUntil([&] { return Reported(); }));
  EXPECT_THAT(successes, ElementsAre(zip.string()));
  EXPECT_EQ(ReadText(dir.path() / "out/lua/a.lua"), "new");
}

// The destination is made only once everything is staged: when it cannot be (a file holds its
// name), the staged files are removed with the failure, not left for the next start.
TEST_F(UnzipManagerTest, ADestinationThatCannotBeMadeLeavesNoStagedFiles) {
  const fs::path zip = dir.path() / "res.zip";
  WriteZip(zip, {{"a.txt", "new"}});
  dir.Write("out", "a file, not a folder");
  Queue(zip, dir.path() / "out");
  ASSERT_TRUE(StepUntil([&] { return Reported(); }));
  EXPECT_TRUE(successes.empty());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_THAT(failures[0], HasSubstr("cannot create"));
  EXPECT_EQ(ReadText(dir.path() / "out"), "a file, not a folder");
  EXPECT_FALSE(fs::exists(dir.path() / "out.staging"));
}

// The package is made by a function because the table is built before any test has a temporary
// folder.
struct BrokenCase {
  const char* name;
  std::function<fs::path(const TempDir&)> make;  // the package to unpack
  const char* error;                             // part of the error text
};

void PrintTo(const BrokenCase& c, std::ostream* os) {
  *os << c.name;
}

const BrokenCase kBroken[] = {
    {"a missing package", [](const TempDir& d) { return d.path() / "missing.zip"; }, "cannot open"},
    {"a file that is not a ZIP",
     [](const TempDir& d) {
       d.Write("junk.zip", "this is no archive at all");
       return d.path() / "junk.zip";
     },
     "cannot open"},
    {"an entry whose data fails its check",
     [](const TempDir& d) {
       const fs::path zip = d.path() / "crc.zip";
       // Uncompressed data can be found by its bytes. A change there leaves the archive's
       // structure intact, so the package still opens and fails only when the entry's checksum is
       // compared.
       WriteZip(zip, {{"data.bin", std::string(4000, 'd')}}, /*store=*/true);
       std::fstream file(zip, std::ios::in | std::ios::out | std::ios::binary);
       std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
       const std::size_t at = bytes.find(std::string(100, 'd'));
       // Reading through stream buffer iterators does not set the stream's end-of-file flag, so
       // this seek works, and a seek is required between reading and writing on one stream. It
       // lands 50 bytes into the run of "d", well inside the entry's data.
       file.seekp(static_cast<std::streamoff>(at + 50));
       file.put('X');
       return zip;
     },
     "cannot read entry 'data.bin'"},
    {"a folder where a file goes",
     [](const TempDir& d) {
       const fs::path zip = d.path() / "clash.zip";
       WriteZip(zip, {{"clash", "file"}});
       // Puts a folder with content where the file "clash" has to go. The path must match the
       // "out" destination that the test below uses.
       d.Write("out/clash/inside.txt", "x");
       return zip;
     },
     "cannot replace"},
};

class UnzipBroken : public UnzipManagerTest, public ::testing::WithParamInterface<BrokenCase> {};

// Covers packages that cannot be opened as well as jobs that break while unpacking. Each must give
// one failure callback, and the log must carry the same text.
TEST_P(UnzipBroken, ReportsTheFailureOnce) {
  const BrokenCase& c = GetParam();
  const fs::path zip = c.make(dir);
  Queue(zip, dir.path() / "out");
  ASSERT_TRUE(StepUntil([&] { return Reported(); }));
  EXPECT_TRUE(successes.empty());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_THAT(failures[0], HasSubstr(c.error));
  EXPECT_THAT(exceptions, ElementsAre(HasSubstr(failures[0])));
  // Further frames would bring out a second report if the finished job were still held.
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(failures.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Packages, UnzipBroken, ::testing::ValuesIn(kBroken),
                         engine::testing::PrintedCaseName());

TEST_F(UnzipManagerTest, DestroyingTheManagerStopsAndWaitsForItsJob) {
  const fs::path zip = dir.path() / "res.zip";
  std::vector<Entry> entries;
  for (int i = 0; i < 200; ++i)
    entries.push_back({"f" + std::to_string(i), std::string(20'000, 'z')});
  WriteZip(zip, entries);
  Queue(zip, dir.path() / "out");
  Queue(zip, dir.path() / "other");
  Step();
  ASSERT_NE(manager->currentZipper(), nullptr);
  engine->Destroy(manager->sceneObject());
  Step();  // destroyed at the end of this frame: the worker is stopped and joined
  EXPECT_EQ(UnzipManager::Instance(*engine), nullptr);
  EXPECT_TRUE(engine->Service<engine::PendingWork>().idle());
  EXPECT_FALSE(Reported());  // a job that was not reported is not reported later either
  EXPECT_FALSE(fs::exists(dir.path() / "other"));
  // The stopped job leaves its destination as it was: nothing, and no staging folder.
  EXPECT_FALSE(fs::exists(dir.path() / "out"));
  EXPECT_FALSE(fs::exists(dir.path() / "out.staging"));
}

TEST_F(UnzipManagerTest, TheFirstManagerIsTheInstance) {
  EXPECT_EQ(UnzipManager::Instance(*engine), manager);
  auto& second = engine->CreateObject("Another").AddComponent<UnzipManager>();
  EXPECT_TRUE(second.destroyed());  // marked in its Awake, gone at the end of the frame
  Step();
  EXPECT_EQ(UnzipManager::Instance(*engine), manager);
}

}  // namespace
