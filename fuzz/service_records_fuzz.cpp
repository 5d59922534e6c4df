// Feeds arbitrary bytes to the readers of the vendor-service stand-ins' outside input: the game
// server's checks of a receipt and of an analytics batch, and the client's own records read
// back at start (the store's unfinished purchases, the analytics queue), which a crash or a
// full disk may have left damaged. A record that cannot be read is dropped; an exception, a
// crash or a sanitizer report is a bug.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "apps/devserver/services.h"
#include "fuzz_engine.h"
#include "platform/core/settings.h"
#include "platform/sdk/desktop_cloud_services.h"
#include "platform/sdk/desktop_store.h"

namespace {

void Put(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  static const devserver::ReceiptSigner signer("fuzz-key");
  (void)signer.Verify(bytes);
  // No analytics file: the batch is read and checked, and then refused for want of a file.
  devserver::AnalyticsSink sink("");
  (void)sink.Append(bytes);

  engine::Engine engine(fuzz::EngineConfig());
  const std::filesystem::path persistent = engine.application().persistentDataPath();
  Put(persistent / "store" / "transactions.json", bytes);
  Put(persistent / "analytics" / "queue.json", bytes);
  const engine::Settings settings = engine::Settings::FromJson(nlohmann::json::object(), "fuzz");
  engine::DesktopStore store(engine, settings, "http://127.0.0.1:1/");
  engine::DesktopCloudServices cloud(engine, settings, "http://127.0.0.1:1/");
  (void)store.unfinishedCount();
  (void)cloud.queued();
  return 0;
}
