#pragma once

#include <cstdint>
#include <string>

// One entry of a file storage.
struct StorageFileInfo {
  // Full path of the stored file.
  std::string path;
  // Ticks of 100 ns since 0001-01-01 00:00 local time: the file's creation time for entries
  // found on disk, the moment of registration for entries added after a download.
  std::int64_t createTime = 0;
  // File length in bytes.
  std::int64_t size = 0;
};
