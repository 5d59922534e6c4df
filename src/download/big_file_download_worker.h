#pragma once

// BigFileDownloadWorker: the streaming kind, used for every ".zip" URL. The body goes in 4096-byte
// fragments straight to LocalPath + ".temp", which is renamed to LocalPath once complete. When
// the temporary file already holds n bytes the request asks for "bytes=n-" and the transfer
// continues it; Size is then the ranged Content-Length plus n.
//
// A continued transfer never splices mismatched data: a 200 answer (the server ignored the
// range) starts the temporary file over with that body; a 206 whose Content-Range does not
// start at n, and a 416, discard the temporary file and fail the attempt, so that the next
// attempt starts from byte 0. The body of a non-success answer is never written to the file.
// On any other failure the temporary file stays for the next attempt.

#include <string>

#include "download/append_file.h"
#include "download/download_worker.h"

class BigFileDownloadWorker : public DownloadWorker {
 public:
  static constexpr std::size_t kFragmentSize = 4096;

  BigFileDownloadWorker(engine::Engine& engine, std::string urlBase, std::string urlDetail,
                        std::string localPath);

  void DoDownload() override;
  const std::string& TempFilePath() const { return tempFilePath; }

 protected:
  void OnStop() override;
  void OnDownloadFinish(engine::HttpRequest& req, engine::HttpResponse* resp) override;

 private:
  // Checks the first answer of a success status: restarts or rejects a continued transfer and
  // learns the size from "content-length".
  void AcceptFirstResponse(const engine::HttpRequest& req, engine::HttpResponse& resp);
  void ProcessFragments(engine::HttpResponse& resp);
  void Finish();
  void DiscardTempFile();

  bool isFirstFragment = true;
  std::string tempFilePath;
  AppendFile tempFileStream;
  // The byte the range asked for started at (0: no range asked).
  int rangeStart_ = 0;
  // The start of the body of a non-success answer, for its error text.
  std::string errorBody_;
};
