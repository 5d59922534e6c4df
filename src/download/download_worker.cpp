#include "download/download_worker.h"

#include <cstdint>
#include <utility>

#include "download/download_util.h"
#include "platform/core/engine.h"
#include "platform/net/http_client.h"
#include "platform/net/http_request.h"
#include "platform/net/http_response.h"

#define ENGINE_LOG_DOMAIN "download"

// Members are initialized in the order the class declares them, so Url and Md5 read the arguments
// before UrlBase and UrlDetail take them over. Moving those declarations up in the header would
// leave Url and Md5 built from emptied strings.
DownloadWorker::DownloadWorker(engine::Engine& engine, std::string urlBase, std::string urlDetail,
                               std::string localPath, bool canPause)
    : Url(DownloadUtil::BuildFullUrl(urlBase, urlDetail)),
      LocalPath(std::move(localPath)),
      Md5(DownloadUtil::MD5FilePath(urlDetail)),
      UrlBase(std::move(urlBase)),
      UrlDetail(std::move(urlDetail)),
      engine_(engine),
      canPause(canPause) {}

DownloadWorker::~DownloadWorker() {
  if (request) request->Abort();
}

int DownloadWorker::Progress() const {
  if (size == 0) {
    engine_.log().WarningOnce("download-size-zero:" + Url, ENGINE_LOG_DOMAIN,
                              Url + " size is zero");
    return 0;
  }
  // Widened to 64 bits before multiplying: 30,000,000 bytes times 100 no longer fits an int. Of
  // 40,000,000 bytes that gives 75.
  return static_cast<int>(static_cast<std::int64_t>(DownloadedSize) * 100 / size);
}

void DownloadWorker::DoDownload() {
  request = NewRequest();
  Send();
}

void DownloadWorker::Stop() {
  if (request) {
    request->Abort();
    request.reset();
    state = WorkerState::Waiting;
    RetryCnt = 0;
  }
  OnStop();
  // Set last, so it replaces the Waiting from above and whatever OnStop did to the state.
  state = WorkerState::Abort;
}

void DownloadWorker::InvokeProgressCallbackIfPossible() {
  const int progress = Progress();
  if (progress - lastUpdateHandlerInvokeProgress <
          DownloadConstants::DownloadUpdateHandlerInvokeInterval ||
      !UpdateHandler) {
    return;
  }
  // Updated only when the handler is called, so small steps add up until they reach the interval.
  lastUpdateHandlerInvokeProgress = progress;
  UpdateHandler(
      DownloadProgressChangedEventArg(ID, Url, LocalPath, progress, DownloadedSize, size));
}

std::shared_ptr<engine::HttpRequest> DownloadWorker::NewRequest() {
  // A weak pointer, because the worker owns the request and the request its callback; a shared one
  // would close a cycle and keep both alive. The worker must be owned by a shared_ptr, or the lock
  // fails and its callbacks are dropped.
  std::weak_ptr<DownloadWorker> weak = weak_from_this();
  return engine::HttpRequest::Make(Url, engine::HttpMethod::Get,
                                   [weak](engine::HttpRequest& req, engine::HttpResponse* resp) {
                                     std::shared_ptr<DownloadWorker> self = weak.lock();
                                     if (!self || self->request.get() != &req) return;
                                     self->OnDownloadFinish(req, resp);
                                   });
}

void DownloadWorker::Send() {
  request->Priority = Priority;
  engine_.Service<engine::HttpClient>().Send(request);
}

void DownloadWorker::Fail(std::string message) {
  ErrorMsg = std::move(message);
  state = WorkerState::Failed;
}

bool DownloadWorker::FailIfUnanswered(const engine::HttpRequest& req) {
  switch (req.State()) {
    case engine::HttpRequestState::Error:
    case engine::HttpRequestState::Aborted:
    case engine::HttpRequestState::ConnectionTimedOut:
    case engine::HttpRequestState::TimedOut:
      Fail(FinalStateText(req));
      return true;
    default:
      return false;
  }
}

std::string DownloadWorker::FinalStateText(const engine::HttpRequest& req) {
  switch (req.State()) {
    case engine::HttpRequestState::Error:
      return req.Exception().empty() ? std::string("No Exception") : req.Exception();
    case engine::HttpRequestState::Aborted:
      return "Abort";
    case engine::HttpRequestState::ConnectionTimedOut:
      return "ConnectionTimedOut";
    case engine::HttpRequestState::TimedOut:
      return "TimedOut";
    default:
      return {};
  }
}

std::string DownloadWorker::StatusText(const engine::HttpResponse& resp, const std::string& body) {
  return "Status Code: " + std::to_string(resp.StatusCode) + "-" + resp.Message +
         " Message: " + body;
}
