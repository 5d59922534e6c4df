// AssetsManager: the URL-keyed cache over the download manager.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "download/download_util.h"
#include "download_fixture.h"
#include "platform/core/scene_object.h"
#include "script/util.h"

namespace download_test {
namespace {

namespace fs = std::filesystem;

using AssetsManagerTest = DownloadFixture;

// Collects what the callbacks of one Get deliver. Progress alone does not count as done; it takes
// a success or a failure.
struct GetResult {
  std::vector<DownloadSuccessedEventArg> successes;
  std::vector<DownloadFailedEventArg> failures;
  std::vector<DownloadProgressChangedEventArg> progress;
  bool Done() const { return !successes.empty() || !failures.empty(); }
};

// The callbacks keep a reference to r, so r has to live until the download has finished or its
// listeners have been replaced.
void Get(AssetsManager& assets, const std::string& base, const std::string& detail, GetResult& r) {
  assets.Get(
      base, detail, 100, [&r](const DownloadSuccessedEventArg& e) { r.successes.push_back(e); },
      [&r](const DownloadFailedEventArg& e) { r.failures.push_back(e); },
      [&r](const DownloadProgressChangedEventArg& e) { r.progress.push_back(e); });
}

// The test starts no download, so the folders, the empty file and the storage values it checks all
// come from set-up.
TEST_F(AssetsManagerTest, SetUpIndexesTheStorageDirectoryAndCreatesTheTestFile) {
  const std::string dir = assets->assetsStorage->Directory();
  EXPECT_EQ(dir, engine->application().persistentDataPath() +
                     "/myplugins/tessel/temp/storages/assetsstorage");
  EXPECT_TRUE(fs::is_regular_file(dir + "/testfile.txt"));
  EXPECT_EQ(fs::file_size(dir + "/testfile.txt"), 0u);
  EXPECT_EQ(assets->assetsStorage->Name(), "AssetsStorage");
  EXPECT_EQ(assets->assetsStorage->Space(), 1073741824);
  EXPECT_TRUE(fs::is_directory(engine->application().persistentDataPath() +
                               "/myplugins/tessel/temp/download"));
}

TEST_F(AssetsManagerTest, AStoredAssetIsServedBeforeGetReturns) {
  server.Serve("pack.zip", ServedFile{30'000});
  GetResult first;
  Get(*assets, server.Base(), "files/pack.zip", first);
  ASSERT_TRUE(StepUntil([&] { return first.Done(); }));
  ASSERT_EQ(first.successes.size(), 1u);
  // The stored name is the digest of the detail part alone, without the server's base, followed by
  // the extension from the URL.
  const std::string local =
      assets->assetsStorage->Directory() + "/" + Util::md5("files/pack.zip") + ".zip";
  EXPECT_EQ(first.successes[0].LocalPath, local);
  // Found with an empty base although the download was given one, because the stored name depends
  // on the detail part.
  EXPECT_TRUE(assets->Exist("", "files/pack.zip"));
  EXPECT_EQ(assets->GetFilePathFromStorage("files/pack.zip"), local);

  GetResult second;
  Get(*assets, server.Base(), "files/pack.zip", second);
  // No step lies between Get and this check, so the callback must have run inside the call.
  ASSERT_EQ(second.successes.size(), 1u);  // before Get returned
  // No worker took part in a stored answer: the id is -1 and the size 0, while Progress is already
  // 100 and Url is still the full address.
  EXPECT_EQ(second.successes[0].WorkerID, -1);
  EXPECT_EQ(second.successes[0].TotalSize, 0);
  EXPECT_EQ(second.successes[0].Progress, 100);
  EXPECT_EQ(second.successes[0].LocalPath, local);
  EXPECT_EQ(second.successes[0].Url, server.Url("files/pack.zip"));
  EXPECT_TRUE(second.progress.empty());
  EXPECT_FALSE(core().NeedUpdate());
  // The count is still 1 from the first Get, so the second one did not reach the server.
  EXPECT_EQ(server.Hits("pack.zip"), 1);
}

// One form of request with the extension its stored file must get; a name without an extension
// gets "asset".
struct NamingCase {
  bool baseInDetail;
  const char* detail;
  const char* extension;
};

TEST_F(AssetsManagerTest, AssetsAreNamedByTheDigestOfTheDetailPart) {
  const NamingCase cases[] = {
      {false, "files/noext", "asset"},
      {false, "files/data.bin", "bin"},
      {true, "files/whole.txt", "txt"},  // the startup task's form: empty base, full URL
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    const std::string base = c.baseInDetail ? "" : server.Base();
    // In the full URL form the digest covers the whole address. The same file asked for with a
    // separate base would therefore be stored under another name.
    const std::string detail = c.baseInDetail ? server.Url(c.detail) : c.detail;
    GetResult r;
    Get(*assets, base, detail, r);
    ASSERT_TRUE(StepUntil([&] { return r.Done(); }));
    ASSERT_EQ(r.successes.size(), 1u);
    const std::string expected =
        assets->assetsStorage->Directory() + "/" + Util::md5(detail) + "." + c.extension;
    EXPECT_EQ(r.successes[0].LocalPath, expected);
    EXPECT_EQ(ReadFile(expected), Pattern(1000));
    // The storage looks files up by the digest alone, without the extension.
    EXPECT_TRUE(assets->assetsStorage->Contains(Util::md5(detail)));
  }
}

TEST_F(AssetsManagerTest, AFailureIsLoggedThenHandedToTheCaller) {
  GetResult r;
  Get(*assets, server.Base(), "status/403", r);
  ASSERT_TRUE(StepUntil([&] { return r.Done(); }));
  ASSERT_EQ(r.failures.size(), 1u);
  const std::string message = "Status Code: 403-Forbidden Message: body of 403";
  EXPECT_EQ(r.failures[0].Error.ErrorMsg, message);
  // Compares the whole list, so the failure must be logged exactly once, with the full URL and the
  // same message that the caller gets.
  EXPECT_EQ(LogLinesWith("Error Happen when download:"),
            (std::vector<std::string>{"Error Happen when download:" + server.Url("status/403") +
                                      " Msg:" + message}));
  // A failed download leaves no entry behind, so a later Get will not be served from storage.
  EXPECT_FALSE(assets->Exist("", "status/403"));
}

TEST_F(AssetsManagerTest, AfterModifyListenerTheFileIsIndexedOnlyAtTheNextStart) {
  ServedFile file;
  // The server holds its answer until Release, which leaves time to swap the listeners while the
  // download is still under way.
  file.holdAtStart = true;
  server.Serve("later.txt", file);
  GetResult original;
  Get(*assets, server.Base(), "files/later.txt", original);
  Step();
  int replaced = 0;
  // The listener is found by the full URL. The new callbacks take the place of the ones set up by
  // Get, so neither the original caller nor the step that indexes the file hears of the success.
  assets->ModifyListener(server.Url("files/later.txt"),
                         [&](const DownloadSuccessedEventArg&) { ++replaced; }, {}, {});
  server.Release("later.txt");
  ASSERT_TRUE(StepUntil([&] { return replaced == 1; }));
  EXPECT_TRUE(original.successes.empty());
  EXPECT_FALSE(assets->Exist("", "files/later.txt"));

  // The step after Destroy is needed before Instance is checked for null; the next manager can
  // then become the instance.
  engine->Destroy(assets->sceneObject());
  Step();
  EXPECT_EQ(AssetsManager::Instance(*engine), nullptr);
  AssetsManager& restarted = engine->CreateObject("Assets2").AddComponent<AssetsManager>();
  ASSERT_EQ(AssetsManager::Instance(*engine), &restarted);
  // No Get was made on the new manager, so it can know the file only from indexing the storage
  // directory at its start.
  EXPECT_TRUE(restarted.Exist("", "files/later.txt"));
  manager = nullptr;  // went with the host object
}

}  // namespace
}  // namespace download_test
