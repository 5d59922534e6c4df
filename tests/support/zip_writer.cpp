/*
 * Builds a ZIP archive with libzip, one entry after another, and writes it to disk when the
 * archive is closed.
 */
#include "support/zip_writer.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <memory>

namespace engine::testing {

namespace {

struct ZipDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};

// A fatal assertion returns from this function at once, and the unique_ptr then discards the
// archive with nothing written.
void Write(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  std::filesystem::create_directories(path.parent_path());
  int error = 0;
  std::unique_ptr<zip_t, ZipDiscard> archive(
      zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  ASSERT_TRUE(archive) << "zip_open failed: " << error;
  for (const ZipEntry& entry : entries) {
    if (entry.name.ends_with('/')) {
      // libzip appends the slash to a directory name itself.
      std::string dir = entry.name.substr(0, entry.name.size() - 1);
      ASSERT_GE(zip_dir_add(archive.get(), dir.c_str(), ZIP_FL_ENC_UTF_8), 0) << entry.name;
      continue;
    }
    // The source points into the entry's content without copying it, so `entries` must stay alive
    // until zip_close has read it.
    zip_source_t* source =
        zip_source_buffer(archive.get(), entry.content.data(), entry.content.size(), 0);
    ASSERT_NE(source, nullptr);
    const zip_int64_t index =
        zip_file_add(archive.get(), entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // zip_file_add takes over the source only when it succeeds.
    if (index < 0) zip_source_free(source);
    ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(archive.get());
    ASSERT_EQ(
        zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0),
        0);
  }
  // zip_close frees the archive only on success; release ownership first.
  zip_t* raw = archive.release();
  if (zip_close(raw) != 0) {
    // The error text belongs to the archive, so it is copied before the discard.
    const std::string why = zip_strerror(raw);
    zip_discard(raw);
    FAIL() << "zip_close failed: " << why;
  }
}

}  // namespace

void WriteStoredZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  Write(path, entries);
}

}  // namespace engine::testing
