/*
 * Keeps byte blobs as files named by their content hash and hands them back only while they still
 * hash to that name. Load, Store, Contains and Remove each pass the hash through IsValidHash
 * first, so text that could lead out of the directory never becomes a path. ContentHash is checked
 * on both sides: by Store before writing and by Load after reading.
 */
#include "platform/assets/bundle_cache.h"

#include <unistd.h>

#include <fstream>

#include "platform/assets/bundle_writer.h"
#include "platform/core/engine.h"
#include "platform/net/file_url.h"

#define ENGINE_LOG_DOMAIN "assets"

namespace engine {

BundleCache::BundleCache(Engine& engine)
    : engine_(engine),
      directory_(std::filesystem::path(engine.application().persistentDataPath()) / "BundleCache") {
}

// Upper-case digits are refused as well: ContentHash writes lower case, so an upper-case name
// could never equal it.
bool BundleCache::IsValidHash(std::string_view hash) {
  if (hash.size() != 32) return false;
  for (const char c : hash) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> BundleCache::Load(std::string_view hash) {
  if (!IsValidHash(hash)) return std::nullopt;
  const std::filesystem::path file = directory_ / std::string(hash);
  std::error_code ec;
  // With an error_code, a missing folder or file gives false instead of an exception, so an empty
  // cache is an ordinary miss.
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!FileUrl::ReadFile(file.string(), bytes, error)) {
    ENGINE_LOG_WARNING(engine_.log(), "bundle cache: cannot read {}: {}", file.string(), error);
    return std::nullopt;
  }
  if (ContentHash(bytes) != hash) {
    ENGINE_LOG_WARNING(engine_.log(), "bundle cache: {} no longer matches its hash; removed",
                       file.string());
    std::filesystem::remove(file, ec);
    return std::nullopt;
  }
  return bytes;
}

bool BundleCache::Store(std::string_view hash, const std::vector<std::uint8_t>& bytes,
                        std::string& error) {
  if (!IsValidHash(hash)) {
    error = "bundle cache: '" + std::string(hash) + "' is not 32 lower-case hex digits";
    return false;
  }
  if (ContentHash(bytes) != hash) {
    error = "bundle cache: the bytes do not have the hash " + std::string(hash);
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(directory_, ec);
  if (ec) {
    error = "bundle cache: cannot make " + directory_.string() + ": " + ec.message();
    return false;
  }
  const std::filesystem::path file = directory_ / std::string(hash);
  // The process id keeps two processes apart and the counter keeps this object's calls apart. The
  // ".part-" suffix also fails IsValidHash, so a leftover is never loaded as a kept file.
  const std::filesystem::path temp =
      directory_ / (std::string(hash) + ".part-" + std::to_string(::getpid()) + "-" +
                    std::to_string(nextTemp_++));
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Tested after close because buffered bytes may only reach the disk there; a failed open ends
    // up here too.
    if (!out) {
      error = "bundle cache: cannot write " + temp.string();
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    error = "bundle cache: cannot rename " + temp.string() + " to " + file.string() + ": " +
            ec.message();
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

bool BundleCache::Contains(std::string_view hash) const {
  if (!IsValidHash(hash)) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(directory_ / std::string(hash), ec);
}

void BundleCache::Remove(std::string_view hash) {
  if (!IsValidHash(hash)) return;
  std::error_code ec;
  std::filesystem::remove(directory_ / std::string(hash), ec);
}

}  // namespace engine
