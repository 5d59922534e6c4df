#pragma once

// FileStorage: the in-memory index of one storage directory, keyed by asset key (a file name
// without its last extension). No index is written to disk; it is rebuilt from the directory
// listing. Entries are only removed by DeleteAll. Main thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "download/storage_file_info.h"

namespace engine {
class Log;
}

class FileStorage {
 public:
  // `log` receives the storage's own lines; null keeps it silent.
  FileStorage(std::string name, std::int64_t space, engine::Log* log = nullptr);

  // Directory = dir. An existing directory is indexed (InitFileInfo); a missing one is created
  // with an empty index. An empty dir throws std::invalid_argument naming "path".
  void Create(const std::string& dir);
  // Adds every file directly in Directory, in listing order; entries already present keep
  // their values. Logs "File Storage {dir} not create!" when the directory is missing, else
  // "Init File Storage {dir}".
  void InitFileInfo();
  // Indexes `file` under its name without the last extension, unless that key is present.
  void AddFileInfoToStorage(const std::string& file);
  // Records `file` (path unchanged, now, its length) under `asset`; nothing when no file is
  // there.
  void Add(const std::string& asset, const std::string& file);
  bool Contains(const std::string& asset) const;
  std::optional<StorageFileInfo> TryGet(const std::string& asset) const;
  // Directory joined with the relative path.
  std::string ConvertToStorageLocal(const std::string& relativePath) const;
  // Deletes the regular files directly in Directory and empties the index.
  void DeleteAll();

  const std::string& Name() const { return name_; }
  const std::string& Directory() const { return directory_; }
  std::int64_t Space() const { return space_; }
  // The sum of the lengths of the files directly in Directory.
  std::int64_t CurrentSpace() const;
  const std::map<std::string, StorageFileInfo>& entries() const { return index_; }

 private:
  std::string name_;
  std::int64_t space_;
  engine::Log* log_;
  std::string directory_;
  std::map<std::string, StorageFileInfo> index_;
};
