// Feeds arbitrary bytes to the reader of the game server's answer to the version check. A body
// that cannot be acted on gives nothing; an exception, a crash or a sanitizer report is a bug.
// What reads is also rendered for the log, as the check does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "boot/check_update_http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  if (const std::optional<OutputStruct> answer = ParseOutputStruct(body)) {
    (void)answer->ToString();
  }
  return 0;
}
