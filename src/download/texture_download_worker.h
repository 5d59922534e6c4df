#pragma once

// TextureDownloadWorker: the kind for every URL that is not a ".zip". It takes the whole body in
// memory and writes it once at the end, to LocalPath + ".temp" first and then renamed into
// place, so a failed write never leaves a short file at LocalPath. It never learns the size:
// Size stays DownloadConstants::UnknownSize, progress stays 0 and no progress event fires.
// Cannot be paused and continued (a resume starts over).

#include <string>

#include "download/download_worker.h"

class TextureDownloadWorker : public DownloadWorker {
 public:
  TextureDownloadWorker(engine::Engine& engine, std::string urlBase, std::string urlDetail,
                        std::string localPath);

  void DoDownload() override;

 protected:
  void OnStop() override {}
  void OnDownloadFinish(engine::HttpRequest& req, engine::HttpResponse* resp) override;

 private:
  void WriteBody(const engine::HttpResponse& resp);

  // Kept as the other kind has it; never read.
  bool isFirstFragment = true;
};
