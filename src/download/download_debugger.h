#pragma once

// DownloadDebugger: the optional panel that lists the downloads that went through the download
// manager, with the last record received for each URL. It keeps the data; this shell has no
// immediate-mode debug GUI, so nothing is drawn.

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "download/download_failed_event_arg.h"
#include "download/download_successed_event_arg.h"
#include "platform/core/component.h"

class DownloadDebugger : public engine::Component {
 public:
  using Record = std::variant<DownloadSuccessedEventArg, DownloadFailedEventArg>;

  // Adds the URL without a record when it is not listed yet.
  void AddDownload(const std::string& filePath);
  // Store the record under arg.Url, replacing the previous one.
  void OnDownloadSuccess(const DownloadSuccessedEventArg& arg);
  void OnDownloadFail(const DownloadFailedEventArg& arg);

  // URLs in insertion order with their last record (none until an event arrives).
  const std::vector<std::pair<std::string, std::optional<Record>>>& downloads() const {
    return downloads_;
  }

  bool showGUI = true;
  float scrollX = 0;
  float scrollY = 0;

 private:
  std::optional<Record>& Slot(const std::string& url);

  std::vector<std::pair<std::string, std::optional<Record>>> downloads_;
};
