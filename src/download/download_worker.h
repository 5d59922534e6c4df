#pragma once

// DownloadWorker: one attempt at downloading one URL into one local file. It owns the HTTP
// request, receives the client's callbacks (main thread, Completions phase), keeps the byte
// counts and leaves its outcome in State() and ErrorMsg. The download core polls it once per
// frame and decides about retries and events; a worker never retries by itself.
//
// Error texts: "Status Code: {status}-{message} Message: {body}" for a non-success status, the
// request's exception text or "No Exception" for a transport error, "Abort",
// "ConnectionTimedOut", "TimedOut", and the system's text for a failed file write or move.

#include <memory>
#include <string>

#include "download/download_constants.h"
#include "download/download_handlers.h"
#include "download/worker_state.h"

namespace engine {
class Engine;
class HttpRequest;
class HttpResponse;
}  // namespace engine

class DownloadWorker : public std::enable_shared_from_this<DownloadWorker> {
 public:
  DownloadWorker(engine::Engine& engine, std::string urlBase, std::string urlDetail,
                 std::string localPath, bool canPause);
  virtual ~DownloadWorker();
  DownloadWorker(const DownloadWorker&) = delete;
  DownloadWorker& operator=(const DownloadWorker&) = delete;

  WorkerState State() const { return state; }
  // Total bytes of the file; DownloadConstants::UnknownSize until the worker learns it.
  int Size() const { return size; }
  bool CanPause() const { return canPause; }
  // DownloadedSize * 100 / Size, truncated; 0 (with a warning, once per URL) when Size is 0.
  int Progress() const;

  // Starts the transfer.
  virtual void DoDownload();
  // Aborts and drops the request (resetting the state to Waiting and RetryCnt to 0), runs
  // OnStop, and ends in Abort. A callback of the aborted request is ignored.
  void Stop();
  // Hands a progress record to the progress handler when Progress grew by at least
  // DownloadUpdateHandlerInvokeInterval since the last one.
  void InvokeProgressCallbackIfPossible();

  // Retries left; set by the core.
  int RetryCnt = 0;
  DownloadSuccessHandler SuccessHanlder;
  DownloadFailHandler FailHandler;
  DownloadUpdateHandler UpdateHandler;
  int ID = 0;
  std::string Url;
  std::string LocalPath;
  std::string Md5;
  int Priority = 0;
  std::string UrlBase;
  std::string UrlDetail;
  std::string ErrorMsg;
  // Bytes received (for a continued transfer, including those already on disk).
  int DownloadedSize = 0;

 protected:
  // Releases what the kind holds when stopped.
  virtual void OnStop() = 0;
  // The HTTP client's callback for the current request.
  virtual void OnDownloadFinish(engine::HttpRequest& req, engine::HttpResponse* resp) = 0;

  // A GET request for Url whose callback reaches OnDownloadFinish while this worker lives and
  // the request is still its current one.
  std::shared_ptr<engine::HttpRequest> NewRequest();
  // Gives the request the worker's priority and sends it.
  void Send();
  void Fail(std::string message);
  // When the request ended without an answer (a transport error, an abort or a time-out), fails
  // the worker with the text of that state and answers true; answers false otherwise.
  bool FailIfUnanswered(const engine::HttpRequest& req);
  // The file a transfer is written to before it is moved to LocalPath.
  std::string TempPath() const { return LocalPath + ".temp"; }
  // The text of a final state other than Finished ("Abort", "TimedOut", ...).
  static std::string FinalStateText(const engine::HttpRequest& req);
  static std::string StatusText(const engine::HttpResponse& resp, const std::string& body);

  engine::Engine& engine_;
  int lastUpdateHandlerInvokeProgress = 0;
  WorkerState state = WorkerState::Waiting;
  bool canPause;
  int size = DownloadConstants::UnknownSize;
  std::shared_ptr<engine::HttpRequest> request;
};
