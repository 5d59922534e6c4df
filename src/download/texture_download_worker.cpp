#include "download/texture_download_worker.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "download/append_file.h"
#include "download/download_util.h"
#include "platform/net/http_request.h"
#include "platform/net/http_response.h"

namespace fs = std::filesystem;

TextureDownloadWorker::TextureDownloadWorker(engine::Engine& engine, std::string urlBase,
                                             std::string urlDetail, std::string localPath)
    : DownloadWorker(engine, std::move(urlBase), std::move(urlDetail), std::move(localPath),
                     false) {
  (void)isFirstFragment;
}

void TextureDownloadWorker::DoDownload() {
  try {
    request = NewRequest();
    request->DisableCache();
    Send();
  } catch (const std::exception& e) {
    Fail(ErrorText(e));
  }
}

void TextureDownloadWorker::OnDownloadFinish(engine::HttpRequest& req, engine::HttpResponse* resp) {
  try {
    switch (req.State()) {
      case engine::HttpRequestState::Finished:
        if (resp != nullptr && resp->IsSuccess()) {
          WriteBody(*resp);
          state = WorkerState::Complete;
        } else if (resp != nullptr) {
          Fail(StatusText(*resp, resp->DataAsText()));
        } else {
          Fail("No Exception");
        }
        break;
      default:
        FailIfUnanswered(req);
        break;
    }
  } catch (const std::exception& e) {
    Fail(ErrorText(e));
  }
  if (IsFinalState(req.State())) request.reset();
}

void TextureDownloadWorker::WriteBody(const engine::HttpResponse& resp) {
  const std::string temp = TempPath();
  AppendFile file;
  try {
    DownloadUtil::CreateDirectoryIfNotExsit(LocalPath);
    file.Open(temp, true);
    file.Write(resp.Data().data(), resp.Data().size());
    file.Close();
    fs::rename(temp, LocalPath);
  } catch (...) {
    file.Abandon();
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw;
  }
}
