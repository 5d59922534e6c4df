/*
 * These tests drive the bundle cache through a test engine's service and check its answers against
 * what is on disk. They first show that bytes stored under their own hash come back unchanged,
 * then that bytes and hash which disagree are refused on store and dropped on load. The last test
 * takes a listing of the persistent folder before and after a run of malformed hashes, so a stray
 * read, write or removal cannot pass unnoticed by changing the tree.
 */
#include "platform/assets/bundle_cache.h"

#include <gtest/gtest.h>

#include <fstream>

#include "bundle_fixtures.h"
#include "platform/assets/bundle_writer.h"
#include "support/test_engine.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Every path below `root`, to show that nothing was made, changed or removed.
std::vector<std::string> Listing(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    out.push_back(item.path().string() + " " +
                  (item.is_regular_file() ? std::to_string(item.file_size()) : "dir"));
  }
  // Directory iteration order is unspecified, so two listings of the same tree compare equal only
  // once sorted.
  std::sort(out.begin(), out.end());
  return out;
}

class BundleCacheTest : public ::testing::Test {
 protected:
  testing::TestEngine engine;
  // Members initialise in declaration order: the engine must exist before its service is fetched,
  // and the bytes before they are hashed.
  BundleCache& cache = engine->Service<BundleCache>();
  const std::vector<std::uint8_t> bytes = testing::BytesOf("bundle bytes");
  const std::string hash = ContentHash(bytes);
};

TEST_F(BundleCacheTest, ContentHashIsTheLowerCaseHexMd5) {
  EXPECT_EQ(ContentHash({}), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(ContentHash(testing::BytesOf("abc")), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(BundleCacheTest, KeepsFilesUnderTheirHashInThePersistentFolder) {
  EXPECT_EQ(cache.directory(),
            fs::path(engine->application().persistentDataPath()) / "BundleCache");
  EXPECT_FALSE(cache.Load(hash));
  std::string error;
  ASSERT_TRUE(cache.Store(hash, bytes, error)) << error;
  EXPECT_TRUE(cache.Contains(hash));
  EXPECT_EQ(cache.Load(hash), bytes);
  // Only the file itself: the temporary name is gone.
  EXPECT_EQ(Listing(cache.directory()),
            std::vector<std::string>{(cache.directory() / hash).string() + " 12"});

  // The key is well formed but belongs to the empty input, so this refusal comes from comparing
  // hash and content.
  EXPECT_FALSE(cache.Store(ContentHash({}), bytes, error));
  EXPECT_NE(error.find("do not have the hash"), std::string::npos) << error;
  EXPECT_FALSE(cache.Contains(ContentHash({})));

  cache.Remove(hash);
  EXPECT_FALSE(cache.Contains(hash));
}

TEST_F(BundleCacheTest, AFileThatNoLongerMatchesItsHashIsDropped) {
  std::string error;
  ASSERT_TRUE(cache.Store(hash, bytes, error)) << error;
  // The replacement is also 12 bytes long, so a size check alone would miss it.
  std::ofstream(cache.directory() / hash, std::ios::binary | std::ios::trunc) << "bundle bytez";
  EXPECT_FALSE(cache.Load(hash));
  EXPECT_FALSE(fs::exists(cache.directory() / hash));
}

TEST_F(BundleCacheTest, MalformedHashesNeverTouchTheFileSystem) {
  const fs::path persistent = engine->application().persistentDataPath();
  // Bait for a hash that would escape the cache folder if it were used in a path.
  std::ofstream(persistent / "victim") << "keep me";
  std::ofstream(persistent / "0123456789abcdef0123456789abcdef") << "keep me";
  // With the cache folder in place, "BundleCache/../victim" would reach the bait.
  std::string error;
  ASSERT_TRUE(cache.Store(hash, bytes, error)) << error;
  const std::vector<std::string> before = Listing(persistent);
  // Three entries are exactly 32 characters long and fail only on their characters: the slash, the
  // NUL and the percent-encoded one. The explicit length 32 keeps the text after the NUL, which
  // would otherwise end the string at 16.
  const std::string hashes[] = {
      "",
      "../victim",
      "../0123456789abcdef0123456789abcdef",
      "0123456789ABCDEF0123456789ABCDEF",
      "0123456789abcdef0123456789abcde",
      "0123456789abcdef0123456789abcdef0",
      "0123456789abcdef/123456789abcdef",
      std::string("0123456789abcdef\0"
                  "123456789abcdef",
                  32),
      "..%2f..%2fvictim0000000000000000",
  };
  for (const std::string& bad : hashes) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(BundleCache::IsValidHash(bad));
    EXPECT_FALSE(cache.Load(bad));
    EXPECT_FALSE(cache.Contains(bad));
    EXPECT_FALSE(cache.Store(bad, bytes, error));
    EXPECT_NE(error.find("is not 32 lower-case hex digits"), std::string::npos) << error;
    // Remove reports nothing here, so the listing after the loop is what shows it left the bait
    // alone.
    cache.Remove(bad);
  }
  EXPECT_EQ(Listing(persistent), before);
}

}  // namespace
}  // namespace engine
