// Static files: GET, HEAD, byte ranges and path traversal attempts.

#include "apps/devserver/static_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_server.h"

namespace devserver {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Checks file serving over HTTP and, separately, the two functions behind it: ParseByteRange for
// the Range header and ResolveStaticPath for the path. The fixture serves a file of this size and
// a short text file. Range bounds are inclusive and count from 0, so the last byte is 999, and the
// expected numbers in the range table depend on this size.
constexpr std::size_t kSize = 1000;

class StaticFilesTest : public ::testing::Test {
 protected:
  // Both files are in place before the server starts, and a default Config is used, so the answers
  // show plain serving.
  void SetUp() override {
    fixture_.dir().Write("root/packages/res_3.zip", testing::PatternBytes(kSize));
    fixture_.dir().Write("root/readme.txt", "hello");
    fixture_.Serve(Config{});
  }
  testing::ServerFixture fixture_;
};

TEST_F(StaticFilesTest, GetSendsTheFileWithItsLength) {
  auto client = fixture_.Client();
  const auto res = client->Get("/packages/res_3.zip");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(kSize));
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/zip");
  EXPECT_EQ(res->body, testing::PatternBytes(kSize));
  const auto text = client->Get("/readme.txt");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->body, "hello");
  EXPECT_EQ(text->get_header_value("Content-Type"), "text/plain");
}

// HEAD announces the length that GET would send, and Accept-Ranges tells a client that it may ask
// for parts.
TEST_F(StaticFilesTest, HeadSendsTheLengthWithoutBody) {
  auto client = fixture_.Client();
  const auto res = client->Head("/packages/res_3.zip");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(kSize));
  EXPECT_EQ(res->get_header_value("Accept-Ranges"), "bytes");
  EXPECT_TRUE(res->body.empty());
}

// Folders are answered like missing files, with or without the final slash, and the root itself
// gets no listing.
TEST_F(StaticFilesTest, MissingFilesAndFoldersAreNotFound) {
  auto client = fixture_.Client();
  for (const char* path : {"/nothing.zip", "/packages", "/packages/", "/"}) {
    const auto res = client->Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
  }
}

// Three outcomes: 206 with a slice, 416 with the file size alone in Content-Range, and 200 with
// the whole file when the header is ignored. For "bytes=990-5000" the end is cut to 999, which
// leaves 10 bytes; "bytes=-10" means the last ten and gives the same slice.
TEST_F(StaticFilesTest, RangesAnswerPartsOrUnsatisfiable) {
  struct Case {
    std::string range;
    int status;
    std::string contentRange;
    std::size_t first;  // expected body = bytes [first, first + length)
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {"bytes=100-", 206, "bytes 100-999/1000", 100, 900},
      {"bytes=100-199", 206, "bytes 100-199/1000", 100, 100},
      {"bytes=0-0", 206, "bytes 0-0/1000", 0, 1},
      {"bytes=990-5000", 206, "bytes 990-999/1000", 990, 10},
      {"bytes=-10", 206, "bytes 990-999/1000", 990, 10},
      {"bytes=1000-", 416, "bytes */1000", 0, 0},
      {"bytes=5000-6000", 416, "bytes */1000", 0, 0},
      {"bytes=1-2,4-5", 200, "", 0, kSize},  // several ranges: the whole file
      // Headers to be ignored, which the server library itself would answer with 416.
      {"items=1-2", 200, "", 0, kSize},
      {"bytes=10-5", 200, "", 0, kSize},
      {"bytes=x-", 200, "", 0, kSize},
      {"bytes=0-1,10-5", 200, "", 0, kSize},
      // Bounds beyond any file: an end is clamped, a start unsatisfiable.
      {"bytes=990-99999999999999999999", 206, "bytes 990-999/1000", 990, 10},
      {"bytes=-99999999999999999999", 206, "bytes 0-999/1000", 0, kSize},
      {"bytes=99999999999999999999-", 416, "bytes */1000", 0, 0},
      {"Bytes=0-0", 206, "bytes 0-0/1000", 0, 1},
  };
  const std::string whole = testing::PatternBytes(kSize);
  auto client = fixture_.Client();
  client->set_keep_alive(true);  // every answer must leave the connection usable
  for (const Case& c : cases) {
    const auto res = client->Get("/packages/res_3.zip", {{"Range", c.range}});
    ASSERT_TRUE(res) << c.range;
    EXPECT_EQ(res->status, c.status) << c.range;
    // A missing header reads as empty text, so the rows answered with 200 also require that no
    // range is announced.
    EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange) << c.range;
    // The 416 rows expect a length of 0: on a kept-alive connection the client needs it to know
    // where the answer ends.
    EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(c.length)) << c.range;
    EXPECT_EQ(res->body, whole.substr(c.first, c.length)) << c.range;
  }
}

// Calls the parser directly for a file of 10 bytes, so the last valid position is 9. A suffix of 3
// starts at 10 - 3 = 7, one of 30 is cut to the whole file, and one of 0 asks for nothing and
// cannot be satisfied. 18446744073709551615 is the largest 64-bit value; the number after it must
// count as too large instead of wrapping round to 0.
TEST(ByteRange, Parsing) {
  struct Case {
    std::string header;
    ByteRange::Kind kind;
    std::uint64_t first, last;
  };
  using K = ByteRange::Kind;
  for (const Case& c : std::vector<Case>{{"", K::kWhole, 0, 0},
                                         {"items=1-2", K::kWhole, 0, 0},
                                         {"bytes=1-2,4-5", K::kWhole, 0, 0},
                                         {"bytes=5-2", K::kWhole, 0, 0},
                                         {"bytes=a-", K::kWhole, 0, 0},
                                         {"bytes=2-", K::kSlice, 2, 9},
                                         {"bytes=-3", K::kSlice, 7, 9},
                                         {"bytes=-30", K::kSlice, 0, 9},
                                         {"bytes=-0", K::kUnsatisfiable, 0, 0},
                                         {"BYTES=2-3", K::kSlice, 2, 3},
                                         {"bytes=2-18446744073709551615", K::kSlice, 2, 9},
                                         {"bytes=2-18446744073709551616", K::kSlice, 2, 9},
                                         {"bytes=18446744073709551616-", K::kUnsatisfiable, 0, 0},
                                         {"bytes=10-", K::kUnsatisfiable, 0, 0}}) {
    const ByteRange range = ParseByteRange(c.header, 10);
    EXPECT_EQ(range.kind, c.kind) << c.header;
    // The bounds are compared for slices alone; in the other rows the zeros are fillers.
    if (c.kind == K::kSlice) {
      EXPECT_EQ(range.first, c.first) << c.header;
      EXPECT_EQ(range.last, c.last) << c.header;
    }
  }
}

// Tries plain, percent-encoded and backslash forms of climbing out of the root, absolute paths,
// and a symbolic link that sits inside the root but points outside it.
TEST_F(StaticFilesTest, TraversalNeverReachesFilesOutsideTheRoot) {
  std::error_code error;
  std::filesystem::create_symlink(fixture_.dir().path() / "secret.txt",
                                  fixture_.root() / "link.txt", error);
  // Without the link, "/link.txt" would be a missing file and get its 404 without testing
  // anything.
  ASSERT_FALSE(error) << error.message();
  // "%252f" decodes once to "%2f", and a second decoding would turn it into a slash.
  // "/./readme.txt" names a file inside the root and is still refused, because of its dot segment.
  const std::vector<std::string> attempts = {
      "/../secret.txt",
      "/packages/../../secret.txt",
      "/%2e%2e/secret.txt",
      "/%2e%2e%2fsecret.txt",
      "/packages/%2E%2E%2F%2E%2E%2Fsecret.txt",
      "/..%5csecret.txt",
      "/%5c..%5csecret.txt",
      "/packages\\..\\..\\secret.txt",
      "//etc/passwd",
      "/%2fetc%2fpasswd",
      "/..%252fsecret.txt",
      "/./readme.txt",
      "/link.txt",
  };
  auto client = fixture_.Client();
  for (const std::string& path : attempts) {
    const auto res = client->Get(path.c_str());
    ASSERT_TRUE(res) << path;
    // Either refusal is accepted, as the attempts can fail in different ways; the body is checked
    // as well, so an error page may not carry the text.
    EXPECT_THAT(res->status, ::testing::AnyOf(403, 404)) << path;
    EXPECT_THAT(res->body, Not(HasSubstr("top secret"))) << path;
  }
}

// Tests the path check without a server. "a/../a/b.txt" would lead back to an existing file but
// gets 403, so the ".." itself is refused, whatever it points to. An empty segment as in
// "a//b.txt" is accepted, and a folder counts as not found.
TEST(ResolveStaticPath, RefusesTraversalBeforeTouchingTheDisk) {
  testing::TempDir dir;
  dir.Write("root/a/b.txt", "b");
  // Resolves links in the temporary folder's own path, so the root is given in its real form.
  const auto root = std::filesystem::canonical(dir.path() / "root");
  struct Case {
    std::string relative;
    int status;
  };
  // The explicit length 9 keeps the null character and the "x" after it. Without it the string
  // would end at the null, equal the valid "a/b.txt" and give 200.
  for (const Case& c : std::vector<Case>{{"a/b.txt", 200},
                                         {"a//b.txt", 200},
                                         {"a/../a/b.txt", 403},
                                         {"..", 403},
                                         {"a/.", 403},
                                         {"/etc/passwd", 403},
                                         {"a\\b.txt", 403},
                                         {std::string("a/b.txt\0x", 9), 403},
                                         {"a", 404},
                                         {"a/c.txt", 404}}) {
    EXPECT_EQ(ResolveStaticPath(root, c.relative).status, c.status) << c.relative;
  }
}

}  // namespace
}  // namespace devserver
