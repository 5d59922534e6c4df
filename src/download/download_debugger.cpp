/*
 * Keeps one entry per URL in a vector, which preserves insertion order; events and additions share
 * one find-or-add lookup.
 */
#include "download/download_debugger.h"

#include <algorithm>

void DownloadDebugger::AddDownload(const std::string& filePath) {
  Slot(filePath);
}

void DownloadDebugger::OnDownloadSuccess(const DownloadSuccessedEventArg& arg) {
  Slot(arg.Url) = Record(arg);
}

void DownloadDebugger::OnDownloadFail(const DownloadFailedEventArg& arg) {
  Slot(arg.Url) = Record(arg);
}

// The returned reference holds only until the next new URL, since emplace_back may reallocate the
// vector.
std::optional<DownloadDebugger::Record>& DownloadDebugger::Slot(const std::string& url) {
  auto it = std::find_if(downloads_.begin(), downloads_.end(),
                         [&](const auto& entry) { return entry.first == url; });
  if (it != downloads_.end()) return it->second;
  downloads_.emplace_back(url, std::nullopt);
  return downloads_.back().second;
}
