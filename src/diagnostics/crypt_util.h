#pragma once

// CryptUtil: the DES-CBC cipher (PKCS#7 padding) the game uses for values it stores or sends in
// obscured form.
//
// Key and IV are the bytes of two 8-character ASCII texts, set once at start-up by Configure.
// They are process-wide: one key and IV serve every caller. They never appear in a log line or
// an error message.
//
// Every operation builds its own cipher context, so operations may run on any thread. A failure
// (not configured, bad padding, a length that is not a multiple of 8 bytes, text that is not
// hexadecimal) writes one error line to the log and returns nullopt; no exception escapes.
// Bad padding, the sign of a key or IV other than the one the data was enciphered with, is said
// once per configuration as an error ("... cannot be deciphered with the configured key ...");
// later cases are warnings, so that a run with the wrong key reports it once.
// The log is the one given to SetLog, or stderr when none is set.
//
// Text forms: Encrypt takes the UTF-8 bytes of the text and returns the cipher bytes as upper-case
// hex; Decrypt takes hex (either case), decrypts it and returns the plain bytes as text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Log;
class Settings;
}  // namespace engine

class CryptUtil {
 public:
  CryptUtil() = delete;

  // Sets the key and IV. Each must be exactly 8 ASCII characters, and the key must not be one of
  // the weak DES keys. On failure writes an error line (naming the problem, not the values),
  // returns false and keeps the previous configuration.
  static bool Configure(std::string_view key, std::string_view iv);
  // Reads the settings keys "cipher.key" and "cipher.iv" (no defaults) and configures with them.
  // A missing key or a value that is not a string fails with an error line. With `problem`, the
  // reason of a failure goes there instead of the log, for the caller to show.
  static bool Configure(const engine::Settings& settings, std::string* problem = nullptr);
  // Forgets the key and IV; later operations fail as not configured.
  static void ClearConfiguration();
  static bool IsConfigured();

  // The log failures are reported on; nullptr writes them to stderr. The log must outlive its use
  // here: set nullptr before destroying it.
  static void SetLog(engine::Log* log);

  // Text forms. nullopt in, nullopt out.
  static std::optional<std::string> Encrypt(std::optional<std::string_view> originalValue);
  // The hex text is read by hexStringToByte, so an odd last character is ignored; text with a
  // character that is not a hex digit fails with "not hexadecimal text".
  static std::optional<std::string> Decrypt(std::optional<std::string_view> encryptedValue);

  // Byte forms. A null pointer in gives nullopt out.
  static std::optional<std::vector<std::uint8_t>> Encrypt(const std::vector<std::uint8_t>* bytes);
  static std::optional<std::vector<std::uint8_t>> Decrypt(const std::vector<std::uint8_t>* bytes);

  // Two lower-case hex digits per byte.
  static std::string bytesToHexString(const std::vector<std::uint8_t>& bytes);
  // hex.size() / 2 bytes; upper- and lower-case digits are accepted and an odd last character is
  // ignored. A character that is not a hex digit gives an empty vector (nothing partial) and the
  // error line "not hexadecimal text".
  static std::vector<std::uint8_t> hexStringToByte(std::string_view hex);
};
