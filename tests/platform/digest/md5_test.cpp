#include "platform/digest/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Files are hashed block by block: the digest must not depend on where the blocks split, and a
// digest handed out starts the next one afresh.
TEST(Md5, PiecesGiveTheDigestOfTheWholeAndTheDigestStartsOver) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "coin " + std::to_string(i) + "\n";
  const std::string whole = engine::Md5Hex(text);
  ASSERT_EQ(whole.size(), 32u);

  for (const std::size_t block : {1u, 63u, 64u, 65u, 4096u}) {
    engine::Md5 md5;
    for (std::size_t at = 0; at < text.size(); at += block) {
      const std::string piece = text.substr(at, block);
      md5.Update(piece.data(), piece.size());
    }
    EXPECT_EQ(md5.HexDigest(), whole) << "blocks of " << block;
    md5.Update("abc", 3);
    EXPECT_EQ(md5.HexDigest(), "900150983cd24fb0d6963f7d28e17f72") << "after blocks of " << block;
  }
}

}  // namespace
