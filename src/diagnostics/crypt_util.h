#pragma once

// CryptUtil: the DES-CBC cipher (PKCS#7 padding) the game uses for values it stores or sends in
// obscured form.
//
// A CryptUtil value holds one key and IV: the bytes of two 8-character ASCII texts, set by
// Configure. The shell keeps one per engine as an engine service (engine.Service<CryptUtil>(),
// reporting to that engine's log), configured at start-up from the engine's settings; the
// readers of enciphered files (scripts, tips, Util.ReadCryptedFileText) use their engine's. A
// program without an engine (pusher-pack) holds its own. The key and IV never appear in a log
// line or an error message, and are wiped when they are replaced or the value goes away.
//
// Every operation builds its own cipher context and reads the key and IV under a lock, so
// operations may run on any thread beside a Configure. A failure (not configured, bad padding,
// a length that is not a multiple of 8 bytes, text that is not hexadecimal) writes one error
// line to the log and returns nullopt; no exception escapes. Bad padding, the sign of a key or
// IV other than the one the data was enciphered with, is said once per configuration as an
// error ("... cannot be deciphered with the configured key ..."); later cases are warnings, so
// that a run with the wrong key reports it once.
// The log is the engine's for the service, the one given to SetLog, or stderr when none is set.
//
// Text forms: Encrypt takes the UTF-8 bytes of the text and returns the cipher bytes as upper-case
// hex; Decrypt takes hex (either case), decrypts it and returns the plain bytes as text.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Engine;
class Log;
class Settings;
}  // namespace engine

class CryptUtil {
 public:
  // Not configured; failures go to stderr until SetLog.
  CryptUtil();
  // Not configured; failures go to the engine's log. The form engine.Service<CryptUtil>() makes.
  explicit CryptUtil(engine::Engine& engine);
  ~CryptUtil();
  CryptUtil(const CryptUtil&) = delete;
  CryptUtil& operator=(const CryptUtil&) = delete;

  // Sets the key and IV. Each must be exactly 8 ASCII characters, and the key must not be one of
  // the weak DES keys. On failure writes an error line (naming the problem, not the values),
  // returns false and keeps the previous configuration.
  bool Configure(std::string_view key, std::string_view iv);
  // Reads the settings keys "cipher.key" and "cipher.iv" (no defaults) and configures with them.
  // A missing key or a value that is not a string fails with an error line. With `problem`, the
  // reason of a failure goes there instead of the log, for the caller to show.
  bool Configure(const engine::Settings& settings, std::string* problem = nullptr);
  // Forgets the key and IV; later operations fail as not configured.
  void ClearConfiguration();
  bool IsConfigured() const;

  // The log failures are reported on; nullptr writes them to stderr. The log must outlive its use
  // here: set nullptr before destroying it.
  void SetLog(engine::Log* log);

  // Text forms. nullopt in, nullopt out.
  std::optional<std::string> Encrypt(std::optional<std::string_view> originalValue) const;
  // The hex text is read by hexStringToByte, so an odd last character is ignored; text with a
  // character that is not a hex digit fails with "not hexadecimal text".
  std::optional<std::string> Decrypt(std::optional<std::string_view> encryptedValue) const;

  // Byte forms. A null pointer in gives nullopt out.
  std::optional<std::vector<std::uint8_t>> Encrypt(const std::vector<std::uint8_t>* bytes) const;
  std::optional<std::vector<std::uint8_t>> Decrypt(const std::vector<std::uint8_t>* bytes) const;

  // Deciphered text that is not UTF-8: a wrong key or IV whose padding happened to fit (about
  // one time in 256). Said as a failed padding is: the first time as the error naming the cipher
  // settings, then as warnings.
  void ReportUndecipherableText() const;

  // Two lower-case hex digits per byte.
  static std::string bytesToHexString(const std::vector<std::uint8_t>& bytes);
  // hex.size() / 2 bytes; upper- and lower-case digits are accepted and an odd last character is
  // ignored. A character that is not a hex digit gives an empty vector (nothing partial) and the
  // error line "not hexadecimal text" on `log` (stderr when null).
  static std::vector<std::uint8_t> hexStringToByte(std::string_view hex,
                                                   engine::Log* log = nullptr);

 private:
  using Block = std::array<std::uint8_t, 8>;
  enum class Direction { Encrypt, Decrypt };

  bool TakeMaterial(Block& key, Block& iv) const;
  std::optional<std::vector<std::uint8_t>> Run(Direction direction,
                                               const std::vector<std::uint8_t>& input) const;
  std::optional<std::vector<std::uint8_t>> DecryptBytes(
      const std::vector<std::uint8_t>& bytes) const;
  // The wrong-key report: the error once since the last Configure, then warnings.
  void ReportWrongKey(engine::Log* log, std::string_view what) const;

  mutable std::mutex mutex_;
  bool configured_ = false;
  Block key_{};
  Block iv_{};
  std::atomic<engine::Log*> log_{nullptr};
  // A wrong key (bad padding or text that is not UTF-8) was reported since the last Configure.
  mutable std::atomic<bool> badPaddingSaid_{false};
};
