/*
 * Packs assets held in memory into a ZIP archive and returns its bytes. Add merely collects
 * entries; Finish checks them, builds the index, has libzip write the archive into a memory buffer
 * and reads that buffer back. ManifestBundle sends a manifest's JSON down the same path. Failures
 * found here are thrown as std::runtime_error through Fail, and the owning pointers release the
 * libzip objects on the way out.
 */
#include "platform/assets/bundle_writer.h"

#include <zip.h>

#include <memory>
#include <set>
#include <stdexcept>

#include "platform/assets/asset_bundle_manifest.h"
#include "platform/core/ascii.h"
#include "platform/digest/md5.h"

namespace engine {

namespace {

// Drops an archive without writing it, which is what an exception before zip_close calls for.
struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using ZipSource = std::unique_ptr<zip_source_t, SourceFree>;

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("bundle writer: " + what);
}

// Every entry's modification time: DOS date 1980-01-01 (day 1, month 1, year 0 from 1980) at
// 00:00:00, the first time a ZIP header holds, so the same assets always give the same bytes
// whatever the clock and time zone.
constexpr zip_uint16_t kDosDate = (1 << 5) | 1;
constexpr zip_uint16_t kDosTime = 0;

// Adds one file; the archive copies nothing until it is closed, so `bytes` must outlive that.
void AddFile(zip_t* archive, const std::string& name, const void* data, std::size_t size) {
  zip_source_t* source = zip_source_buffer(archive, data, size, 0);
  if (source == nullptr) Fail("cannot add '" + name + "': " + zip_strerror(archive));
  const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  // The archive takes over the source when the add succeeds; after a failure it still belongs to
  // the caller and has to be freed here.
  if (index < 0) {
    zip_source_free(source);
    Fail("cannot add '" + name + "': " + zip_strerror(archive));
  }
  if (zip_file_set_dostime(archive, static_cast<zip_uint64_t>(index), kDosTime, kDosDate, 0) != 0) {
    Fail("cannot date '" + name + "': " + zip_strerror(archive));
  }
}

}  // namespace

// Nothing is checked until Finish. Because names are lowered here, "Coin" and "coin" clash there,
// while file names keep their case and are compared exactly.
void BundleWriter::Add(std::string name, std::string kind, std::string file,
                       std::vector<std::uint8_t> bytes, nlohmann::json extra) {
  entries_.push_back({engine::AsciiLower(name), std::move(kind), std::move(file), std::move(bytes),
                      std::move(extra)});
}

std::vector<std::uint8_t> BundleWriter::Finish() const {
  nlohmann::ordered_json assets = nlohmann::ordered_json::array();
  std::set<std::string> names;
  // Reserved from the start, so an asset file called "index.json" is refused as a duplicate
  // instead of colliding with the index.
  std::set<std::string> files{"index.json"};
  for (const Entry& entry : entries_) {
    if (entry.name.empty()) Fail("an asset without a name");
    // A ZIP entry name ending in '/' denotes a directory.
    if (entry.file.empty() || entry.file.ends_with('/')) {
      Fail("asset '" + entry.name + "' has no file name");
    }
    if (!names.insert(entry.name).second) Fail("the asset name '" + entry.name + "' is used twice");
    if (!files.insert(entry.file).second) Fail("the file name '" + entry.file + "' is used twice");
    if (!entry.extra.is_object())
      Fail("the index fields of '" + entry.name + "' are not an object");
    nlohmann::ordered_json item;
    item["name"] = entry.name;
    item["kind"] = entry.kind;
    item["file"] = entry.file;
    for (const auto& [key, value] : entry.extra.items()) {
      // `extra` cannot replace name, kind or file. Its keys come out sorted, as nlohmann::json
      // stores them, so the order in which a caller set them does not affect the bytes.
      if (item.contains(key)) Fail("asset '" + entry.name + "' sets \"" + key + "\" twice");
      item[key] = value;
    }
    assets.push_back(std::move(item));
  }
  nlohmann::ordered_json index;
  index["assets"] = std::move(assets);
  const std::string indexText = index.dump(2);

  zip_error_t error;
  zip_error_init(&error);
  ZipSource buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!buffer) {
    // The text belongs to `error`, so it is copied before zip_error_fini releases it.
    const std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    Fail("cannot make a memory archive: " + why);
  }
  // The archive takes a reference on open and drops it on close; this one keeps the buffer for
  // reading the finished bytes back.
  zip_source_keep(buffer.get());
  // Declared after `buffer`, so if AddFile throws, the archive is discarded before the last
  // reference to its buffer goes.
  std::unique_ptr<zip_t, ZipDiscard> archive(
      zip_open_from_source(buffer.get(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!archive) {
    zip_source_free(buffer.get());  // the reference the failed open did not take
    const std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    Fail("cannot make a memory archive: " + why);
  }
  zip_error_fini(&error);

  AddFile(archive.get(), "index.json", indexText.data(), indexText.size());
  for (const Entry& entry : entries_) {
    AddFile(archive.get(), entry.file, entry.bytes.data(), entry.bytes.size());
  }
  // zip_close frees the archive when it succeeds, so the smart pointer must let go first or it
  // would discard it a second time. When closing fails the archive still exists and is discarded
  // by hand. `indexText` and the entries' bytes are read during this call.
  zip_t* raw = archive.release();
  if (zip_close(raw) != 0) {
    const std::string why = zip_strerror(raw);
    zip_discard(raw);
    Fail("cannot finish the archive: " + why);
  }

  std::vector<std::uint8_t> out;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(buffer.get(), &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 ||
      zip_source_open(buffer.get()) != 0) {
    Fail("cannot read the finished archive back");
  }
  out.resize(static_cast<std::size_t>(stat.size));
  // One read has to deliver the whole archive; a short count is treated as a failure, not
  // continued.
  const zip_int64_t n = zip_source_read(buffer.get(), out.data(), out.size());
  zip_source_close(buffer.get());
  if (n < 0 || static_cast<std::size_t>(n) != out.size())
    Fail("cannot read the finished archive back");
  return out;
}

std::vector<std::uint8_t> BundleWriter::ManifestBundle(const AssetBundleManifest& manifest) {
  const std::string json = manifest.ToJson();
  BundleWriter writer;
  // Add lowers the name to "assetbundlemanifest", while the kind keeps its capitals.
  writer.Add(std::string(AssetBundleManifest::kKind), std::string(AssetBundleManifest::kKind),
             "manifest.json", std::vector<std::uint8_t>(json.begin(), json.end()));
  return writer.Finish();
}

// Covers the whole file, and Finish gives repeatable bytes, so a bundle rebuilt from the same
// assets in the same order keeps its hash.
std::string ContentHash(const std::vector<std::uint8_t>& bytes) {
  return Md5Hex(bytes);
}

}  // namespace engine
