/*
 * Keeps a map from asset key to file path, time and length in step with one directory. Create must
 * run first, as it sets the directory the other methods work on and fills the map from an existing
 * one. After that, Add registers new downloads, lookups read only the map, and CurrentSpace
 * measures the disk itself.
 */
#include "download/file_storage.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "download/download_util.h"
#include "platform/core/log.h"

#define ENGINE_LOG_DOMAIN "download"

namespace fs = std::filesystem;

FileStorage::FileStorage(std::string name, std::int64_t space, engine::Log* log)
    : name_(std::move(name)), space_(space), log_(log) {}

void FileStorage::Create(const std::string& dir) {
  if (dir.empty())
    throw std::invalid_argument("Value cannot be null or empty. Parameter name: path");
  directory_ = dir;
  if (fs::is_directory(directory_)) {
    InitFileInfo();
  } else {
    fs::create_directories(directory_);
  }
}

void FileStorage::InitFileInfo() {
  std::error_code error;
  if (!fs::is_directory(directory_, error)) {
    if (log_) ENGINE_LOG_INFO(*log_, "File Storage {} not create!", directory_);
    return;
  }
  if (log_) ENGINE_LOG_INFO(*log_, "Init File Storage {}", directory_);
  for (fs::directory_iterator it(directory_, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code entryError;
    if (it->is_regular_file(entryError)) AddFileInfoToStorage(it->path().generic_string());
  }
}

void FileStorage::AddFileInfoToStorage(const std::string& file) {
  // Only the last extension goes: "b.tar.gz" is stored under "b.tar". Of two files that differ
  // only in extension, the first one listed keeps the key.
  const std::string key = fs::path(file).stem().string();
  if (index_.count(key) != 0) return;
  std::error_code error;
  const auto size = fs::file_size(file, error);
  StorageFileInfo info;
  info.path = file;
  info.createTime = DownloadUtil::FileCreationTicks(file);
  info.size = error ? 0 : static_cast<std::int64_t>(size);
  index_.emplace(key, std::move(info));
}

void FileStorage::Add(const std::string& asset, const std::string& file) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return;
  const auto size = fs::file_size(file, error);
  // Creates the entry or overwrites an existing one, unlike AddFileInfoToStorage, so a repeated
  // download refreshes time and size. A missing file has already returned above and leaves an
  // older entry untouched.
  StorageFileInfo& info = index_[asset];
  info.path = file;
  info.createTime = DownloadUtil::LocalTicks(std::chrono::system_clock::now());
  info.size = error ? 0 : static_cast<std::int64_t>(size);
}

bool FileStorage::Contains(const std::string& asset) const {
  return index_.count(asset) != 0;
}

std::optional<StorageFileInfo> FileStorage::TryGet(const std::string& asset) const {
  auto it = index_.find(asset);
  if (it == index_.end()) return std::nullopt;
  // Returns a copy, which stays valid after DeleteAll.
  return it->second;
}

std::string FileStorage::ConvertToStorageLocal(const std::string& relativePath) const {
  return (fs::path(directory_) / relativePath).generic_string();
}

void FileStorage::DeleteAll() {
  std::error_code error;
  for (fs::directory_iterator it(directory_, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code entryError;
    // A file that cannot be removed does not stop the sweep, because its error stays in
    // entryError. The index is emptied in either case, and sub-directories are left alone.
    if (it->is_regular_file(entryError)) fs::remove(it->path(), entryError);
  }
  index_.clear();
}

std::int64_t FileStorage::CurrentSpace() const {
  return DownloadUtil::GetDirectorySize(directory_, false);
}
