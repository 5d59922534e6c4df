// Feeds arbitrary bytes to the cipher's decoding side, as enciphered files and values arrive:
// the bytes deciphered directly (DES-CBC, PKCS#7 padding), and as the hex text of an obscured
// value. A refusal is expected; a crash or a sanitizer report is a bug. What deciphers must
// encipher back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "diagnostics/crypt_util.h"
#include "platform/core/log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static engine::Log quiet;
  static CryptUtil cipher;
  static const bool configured = [] {
    cipher.SetLog(&quiet);
    return cipher.Configure("fuzzkey1", "fuzz-iv2");
  }();
  if (!configured) std::abort();

  const std::vector<std::uint8_t> bytes(data, data + size);
  if (const auto plain = cipher.Decrypt(&bytes)) {
    const auto again = cipher.Encrypt(&*plain);
    if (!again || *again != bytes) std::abort();
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)cipher.Decrypt(std::optional<std::string_view>(text));
  (void)CryptUtil::hexStringToByte(text, &quiet);
  return 0;
}
