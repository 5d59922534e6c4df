/*
 * Builds the enciphered records and ZIP packages that the boot tests read back. Records are
 * encrypted by a separate cipher object under the same key and IV that the engine's cipher is
 * given, so both must use one pair or nothing written here can be read.
 */
#include "version_files.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <memory>
#include <vector>

#include "diagnostics/crypt_util.h"
#include "platform/core/engine.h"

namespace boot_testing {

void ConfigureCipher(engine::Engine& engine) {
  ASSERT_TRUE(engine.Service<CryptUtil>().Configure(kKey, kIv));
}

std::string Enciphered(const std::string& json) {
  CryptUtil packer;
  EXPECT_TRUE(packer.Configure(kKey, kIv));
  const std::vector<std::uint8_t> plain(json.begin(), json.end());
  const auto cipher = packer.Encrypt(&plain);
  EXPECT_TRUE(cipher);
  return cipher ? std::string(cipher->begin(), cipher->end()) : std::string();
}

std::string Record(int version) {
  return Enciphered(R"({"datetime": "2024-05-01 10:00:00", "version": )" + std::to_string(version) +
                    "}");
}

void WritePackage(const std::filesystem::path& file, const std::string& entry,
                  const std::string& content) {
  std::filesystem::create_directories(file.parent_path());
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << "zip_open failed: " << error;
  zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
  ASSERT_NE(source, nullptr);
  if (zip_file_add(archive, entry.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
    // The archive takes ownership of the source only when the add succeeds, so here it is still
    // ours to free.
    zip_source_free(source);
    zip_discard(archive);
    FAIL() << "zip_file_add failed";
  }
  // libzip reads the buffer while closing, so `content` must stay alive until here.
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    FAIL() << "zip_close failed";
  }
}

}  // namespace boot_testing
