#include "script_host_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "diagnostics/crypt_util.h"
#include "platform/core/engine.h"
#include "support/zip_writer.h"

namespace fs = std::filesystem;

namespace script_testing {
namespace {}  // namespace

fs::path FixturePath(const std::string& relative) {
  return fs::path(PUSHER_TEST_DATA) / "lua" / relative;
}

void ConfigureCipher(engine::Engine& engine) {
  ASSERT_TRUE(engine.Service<CryptUtil>().Configure(kTestKey, kTestIv));
}

std::vector<std::uint8_t> Encipher(const std::string& plain) {
  CryptUtil packer;
  EXPECT_TRUE(packer.Configure(kTestKey, kTestIv));
  const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
  std::optional<std::vector<std::uint8_t>> enciphered = packer.Encrypt(&bytes);
  EXPECT_TRUE(enciphered.has_value());
  return enciphered.value_or(std::vector<std::uint8_t>{});
}

std::vector<std::pair<std::string, std::string>> FixtureTree(const std::string& fixtureDir) {
  std::vector<std::pair<std::string, std::string>> files;
  const fs::path root = FixturePath(fixtureDir);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // With root lua/app, the file lua/app/ui/a.lua is listed as "ui/a.lua". Directory iteration
    // order is unspecified, so callers must not rely on the order.
    files.emplace_back(fs::relative(entry.path(), root).generic_string(),
                       std::string(std::istreambuf_iterator<char>(in), {}));
  }
  EXPECT_FALSE(files.empty()) << root;
  return files;
}

void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed ASSERT leaves only this function, so InstallEnciphered still goes on to the next
  // file.
  ASSERT_TRUE(out.good()) << file;
}

void InstallEnciphered(const std::string& fixtureDir, const fs::path& dir) {
  for (const auto& [relative, text] : FixtureTree(fixtureDir)) {
    WriteBytes(dir / relative, Encipher(text));
  }
}

void MakePackage(const fs::path& path,
                 const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& entries) {
  std::vector<engine::testing::ZipEntry> zipEntries;
  for (const auto& [name, bytes] : entries) {
    // Building from the iterator range keeps zero bytes, which enciphered data may contain.
    zipEntries.push_back({name, std::string(bytes.begin(), bytes.end())});
  }
  engine::testing::WriteStoredZip(path, zipEntries);
}

LogCapture::LogCapture(engine::Log& log) : log_(log) {
  // The receiver holds `this`, so the object must stay at one address and unregister in its
  // destructor; the log must outlive it.
  id_ = log_.AddReceiver(
      [this](const std::string& message, const std::string& stackTrace, engine::LogLevel level) {
        lines.push_back(std::string(engine::LogLevelName(level)) + ": " + message);
        stackTraces.push_back(stackTrace);
      });
}

LogCapture::~LogCapture() {
  log_.RemoveReceiver(id_);
}

std::vector<std::string> LogCapture::errors() const {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    // Matches the prefix the receiver put on, so a warning that merely mentions "error: " is not
    // counted.
    if (line.starts_with("error: ") || line.starts_with("exception: ")) out.push_back(line);
  }
  return out;
}

}  // namespace script_testing
