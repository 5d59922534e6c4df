#include "download/big_file_download_worker.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "download/download_util.h"
#include "platform/core/engine.h"
#include "platform/net/http_request.h"
#include "platform/net/http_response.h"

#define ENGINE_LOG_DOMAIN "download"

namespace fs = std::filesystem;

namespace {

// The path part of a URL ("/files/a.zip" of "http://host:1/files/a.zip?x=1").
std::string AbsolutePath(const std::string& url) {
  std::size_t start = url.find("://");
  start = start == std::string::npos ? 0 : url.find('/', start + 3);
  if (start == std::string::npos) return "/";
  const std::size_t end = url.find_first_of("?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

BigFileDownloadWorker::BigFileDownloadWorker(engine::Engine& engine, std::string urlBase,
                                             std::string urlDetail, std::string localPath)
    : DownloadWorker(engine, std::move(urlBase), std::move(urlDetail), std::move(localPath), true) {
}

void BigFileDownloadWorker::DoDownload() {
  try {
    tempFilePath = TempPath();
    DownloadUtil::CreateDirectoryIfNotExsit(LocalPath);
    {
      // Opened here, so that a place that cannot be written fails at once with the system's
      // text; the HTTP client's network thread writes the body.
      AppendFile probe;
      probe.Open(tempFilePath, false);
      probe.Close();
    }
    std::error_code error;
    const std::uintmax_t existing =
        fs::is_regular_file(tempFilePath, error) ? fs::file_size(tempFilePath, error) : 0;
    request = NewRequest();
    request->DisableCache();
    if (!error && existing > 0) {
      if (existing >= static_cast<std::uintmax_t>(DownloadConstants::UnknownSize)) {
        throw std::length_error("temporary file too large: " + tempFilePath);
      }
      rangeStart_ = static_cast<int>(existing);
      DownloadedSize = rangeStart_;
    }
    request->StreamToFile(tempFilePath, rangeStart_);
    Send();
  } catch (const std::exception& e) {
    request.reset();
    Fail(ErrorText(e));
    RemoveEmptyTempFile();
  }
}

void BigFileDownloadWorker::OnStop() {
  // The aborted request closes the temporary file on the network thread; the file stays for
  // the resume.
}

void BigFileDownloadWorker::OnDownloadFinish(engine::HttpRequest& req, engine::HttpResponse* resp) {
  try {
    switch (req.State()) {
      case engine::HttpRequestState::Processing:
        if (resp == nullptr) break;
        if (isFirstFragment) {
          if (resp->IsSuccess()) AcceptFirstResponse(req, *resp);
          isFirstFragment = false;
        }
        if (state == WorkerState::Failed) break;
        TakeProgress(*resp);
        state = WorkerState::Downloading;
        break;
      case engine::HttpRequestState::Finished:
        if (resp != nullptr && resp->IsSuccess()) {
          if (isFirstFragment) {
            AcceptFirstResponse(req, *resp);
            isFirstFragment = false;
          }
          if (state == WorkerState::Failed) break;
          TakeProgress(*resp);
          if (!resp->IsStreamingFinished) {
            state = WorkerState::Downloading;
            break;
          }
          Finish();
        } else if (resp != nullptr) {
          Fail(StatusText(*resp, resp->DataAsText()));
          // A refused range means the local bytes do not fit the file any more.
          if (resp->StatusCode == 416) DiscardTempFile();
        } else {
          Fail("No Exception");
        }
        break;
      default:
        // A transport error is logged; an abort or a time-out is not.
        if (FailIfUnanswered(req) && req.State() == engine::HttpRequestState::Error) {
          ENGINE_LOG_ERROR(engine_.log(), "{}", ErrorMsg);
        }
        break;
    }
  } catch (const std::exception& e) {
    Fail(ErrorText(e));
  }
  if (state == WorkerState::Failed) {
    if (request) {
      request->Abort();
      request.reset();
    }
    RemoveEmptyTempFile();
  }
}

void BigFileDownloadWorker::AcceptFirstResponse(const engine::HttpRequest& req,
                                                engine::HttpResponse& resp) {
  // The network thread writes only a body that starts where the file asked for it: a 206 from
  // elsewhere left the file untouched (FileStart -1).
  if (resp.FileStart < 0 || (resp.StatusCode == 206 && resp.FileStart != rangeStart_)) {
    const std::string range = resp.GetFirstHeaderValue("content-range").value_or("");
    Fail("Wrong Content-Range of file:" + AbsolutePath(req.Uri()) + ", range:" + range +
         ", expected start:" + std::to_string(rangeStart_));
    DiscardTempFile();
    return;
  }
  if (rangeStart_ > 0 && resp.StatusCode != 206) {
    // The server sent the whole file: the network thread started the temporary file over.
    DownloadedSize = 0;
    rangeStart_ = 0;
  }
  const std::optional<std::string> length = resp.GetFirstHeaderValue("content-length");
  if (length && !length->empty()) {
    int parsed = 0;
    const char* end = length->data() + length->size();
    const auto [stop, error] = std::from_chars(length->data(), end, parsed);
    if (error != std::errc() || stop != end || parsed < 0) {
      size = 0;
      ENGINE_LOG_ERROR(engine_.log(), "Wrong content-length of file:{}, length:{}",
                       AbsolutePath(req.Uri()), *length);
    } else if (static_cast<long long>(parsed) + DownloadedSize >
               static_cast<long long>(DownloadConstants::UnknownSize)) {
      size = 0;
      ENGINE_LOG_ERROR(engine_.log(), "Wrong content-length of file:{}, length:{}",
                       AbsolutePath(req.Uri()), *length);
    } else {
      size = parsed + DownloadedSize;
    }
  }
}

void BigFileDownloadWorker::TakeProgress(const engine::HttpResponse& resp) {
  if (resp.FileStart < 0) return;
  DownloadedSize = static_cast<int>(
      std::min<std::int64_t>(resp.FileStart + resp.BytesWritten, DownloadConstants::UnknownSize));
}

void BigFileDownloadWorker::Finish() {
  request.reset();
  // The network thread closed the file before the final callback; rename() replaces an older
  // file at LocalPath in one step.
  fs::rename(tempFilePath, LocalPath);
  state = WorkerState::Complete;
}

void BigFileDownloadWorker::DiscardTempFile() {
  std::error_code ignored;
  fs::remove(tempFilePath, ignored);
}

void BigFileDownloadWorker::RemoveEmptyTempFile() {
  // An empty temporary file holds nothing to continue from; only a regular file is removed
  // (not, say, a link to a device).
  std::error_code error;
  if (tempFilePath.empty() || !fs::is_regular_file(fs::symlink_status(tempFilePath, error)) ||
      fs::file_size(tempFilePath, error) != 0 || error) {
    return;
  }
  fs::remove(tempFilePath, error);
}
