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

// The body text kept for the error message of a non-success answer.
constexpr std::size_t kMaxErrorBody = 64 * 1024;

// The path part of a URL ("/files/a.zip" of "http://host:1/files/a.zip?x=1").
std::string AbsolutePath(const std::string& url) {
  std::size_t start = url.find("://");
  start = start == std::string::npos ? 0 : url.find('/', start + 3);
  if (start == std::string::npos) return "/";
  const std::size_t end = url.find_first_of("?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The first byte of "bytes first-last/total"; -1 when the value is not in that form.
long long ContentRangeStart(const std::string& value) {
  const std::string prefix = "bytes ";
  if (value.compare(0, prefix.size(), prefix) != 0) return -1;
  long long first = -1;
  const char* begin = value.data() + prefix.size();
  const auto [end, error] = std::from_chars(begin, value.data() + value.size(), first);
  if (error != std::errc() || end == begin || *end != '-') return -1;
  return first;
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
    tempFileStream.Open(tempFilePath, false);
    std::error_code error;
    const std::uintmax_t existing =
        fs::is_regular_file(tempFilePath, error) ? fs::file_size(tempFilePath, error) : 0;
    request = NewRequest();
    request->UseStreaming(kFragmentSize);
    request->DisableCache();
    if (!error && existing > 0) {
      if (existing >= static_cast<std::uintmax_t>(DownloadConstants::UnknownSize)) {
        throw std::length_error("temporary file too large: " + tempFilePath);
      }
      rangeStart_ = static_cast<int>(existing);
      request->SetRangeHeader(rangeStart_);
      DownloadedSize = rangeStart_;
    }
    Send();
  } catch (const std::exception& e) {
    request.reset();
    tempFileStream.Abandon();
    Fail(ErrorText(e));
  }
}

void BigFileDownloadWorker::OnStop() {
  tempFileStream.Abandon();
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
        ProcessFragments(*resp);
        state = WorkerState::Downloading;
        break;
      case engine::HttpRequestState::Finished:
        if (resp != nullptr && resp->IsSuccess()) {
          if (isFirstFragment) {
            AcceptFirstResponse(req, *resp);
            isFirstFragment = false;
          }
          if (state == WorkerState::Failed) break;
          ProcessFragments(*resp);
          if (!resp->IsStreamingFinished) {
            state = WorkerState::Downloading;
            break;
          }
          Finish();
        } else if (resp != nullptr) {
          ProcessFragments(*resp);
          Fail(StatusText(*resp, errorBody_));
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
    tempFileStream.Abandon();
    if (request) {
      request->Abort();
      request.reset();
    }
  }
}

void BigFileDownloadWorker::AcceptFirstResponse(const engine::HttpRequest& req,
                                                engine::HttpResponse& resp) {
  if (rangeStart_ > 0) {
    if (resp.StatusCode == 206) {
      const std::string range = resp.GetFirstHeaderValue("content-range").value_or("");
      if (ContentRangeStart(range) != rangeStart_) {
        Fail("Wrong Content-Range of file:" + AbsolutePath(req.Uri()) + ", range:" + range +
             ", expected start:" + std::to_string(rangeStart_));
        DiscardTempFile();
        return;
      }
    } else {
      // The server sent the whole file: it replaces the partial one.
      tempFileStream.Open(tempFilePath, true);
      DownloadedSize = 0;
      rangeStart_ = 0;
    }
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

void BigFileDownloadWorker::ProcessFragments(engine::HttpResponse& resp) {
  std::vector<std::vector<std::uint8_t>> fragments = resp.GetStreamedFragments();
  if (fragments.empty()) return;
  if (!resp.IsSuccess()) {
    for (const auto& fragment : fragments) {
      const std::size_t room = kMaxErrorBody - std::min(kMaxErrorBody, errorBody_.size());
      errorBody_.append(fragment.begin(), fragment.begin() + static_cast<std::ptrdiff_t>(
                                                                 std::min(room, fragment.size())));
    }
    return;
  }
  std::size_t added = 0;
  for (const auto& fragment : fragments) {
    tempFileStream.Write(fragment.data(), fragment.size());
    added += fragment.size();
  }
  tempFileStream.Flush();
  DownloadedSize += static_cast<int>(added);
}

void BigFileDownloadWorker::Finish() {
  request.reset();
  tempFileStream.Close();
  // rename() replaces an older file at LocalPath in one step.
  fs::rename(tempFilePath, LocalPath);
  state = WorkerState::Complete;
}

void BigFileDownloadWorker::DiscardTempFile() {
  tempFileStream.Abandon();
  std::error_code ignored;
  fs::remove(tempFilePath, ignored);
}
