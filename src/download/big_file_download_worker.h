#pragma once

// BigFileDownloadWorker: the streaming kind, used for every ".zip" URL. The HTTP client's network
// thread writes the body straight to LocalPath + ".temp" as it arrives (the game only hears how
// many bytes are in), and the worker renames it to LocalPath once complete. When the temporary
// file already holds n bytes the request asks for "bytes=n-" and the transfer continues it;
// Size is then the ranged Content-Length plus n. A broken connection leaves in the temporary
// file what arrived before it, so the next attempt continues from there; an attempt that fails
// with the temporary file still empty removes it.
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
  // DownloadedSize from what the network thread has written.
  void TakeProgress(const engine::HttpResponse& resp);
  void Finish();
  void DiscardTempFile();
  void RemoveEmptyTempFile();

  bool isFirstFragment = true;
  std::string tempFilePath;
  // The byte the range asked for started at (0: no range asked).
  int rangeStart_ = 0;
};
