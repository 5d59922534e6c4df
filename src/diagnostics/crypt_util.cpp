/*
 * Enciphers and deciphers byte buffers with DES in CBC mode and PKCS#7 padding, with a hexadecimal
 * form for text. Configure checks a key and IV and stores them under a mutex; each operation then
 * copies them out and builds its own cipher context, so the cipher work runs without the lock and
 * calls share no chaining state. The public Encrypt and Decrypt overloads lead into Run and turn
 * failures into nullopt. Operations fail until Configure has succeeded, and again after
 * ClearConfiguration.
 */
#include "diagnostics/crypt_util.h"

#include <fmt/format.h>
#include <nettle/cbc.h>
#include <nettle/des.h>
#include <string.h>  // explicit_bzero

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/settings.h"

namespace {

constexpr std::string_view kDomain = "diagnostics";
constexpr std::size_t kBlock = DES_BLOCK_SIZE;
// Key and IV share the Block type, which works only while DES keys and blocks have the same size.
static_assert(DES_KEY_SIZE == kBlock);

using Block = std::array<std::uint8_t, kBlock>;

void Report(engine::Log* log, engine::LogLevel level, std::string_view message) {
  if (log != nullptr) {
    log->Write(level, kDomain, message);
  } else {
    fmt::print(stderr, "[{}] [{}] {}\n", engine::LogLevelName(level), kDomain, message);
  }
}

void ReportError(engine::Log* log, std::string_view message) {
  Report(log, engine::LogLevel::Error, message);
}

// Wipes key material when it goes out of scope.
template <class T>
struct Wiped {
  T value{};
  Wiped() = default;
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;
  // explicit_bzero is used because a plain memset of a dying object may be optimised away. It
  // clears only the bytes inside value, so T must hold its data inline, not through a pointer.
  ~Wiped() { explicit_bzero(&value, sizeof(value)); }
};

bool IsAsciiBlock(std::string_view text) {
  return text.size() == kBlock && std::all_of(text.begin(), text.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x80;
         });
}

// The text must already have passed IsAsciiBlock: the copy itself does not check the length
// against the array.
Block ToBlock(std::string_view text) {
  Block block{};
  std::copy(text.begin(), text.end(), block.begin());
  return block;
}

// Adapters with the exact signature cbc_encrypt and cbc_decrypt call through.
void EncryptBlocks(const void* ctx, std::size_t length, std::uint8_t* dst,
                   const std::uint8_t* src) {
  des_encrypt(static_cast<const des_ctx*>(ctx), length, dst, src);
}
void DecryptBlocks(const void* ctx, std::size_t length, std::uint8_t* dst,
                   const std::uint8_t* src) {
  des_decrypt(static_cast<const des_ctx*>(ctx), length, dst, src);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Runs an operation, turning any exception (in practice only std::bad_alloc) into an error line.
template <class F>
auto Guarded(engine::Log* log, std::string_view what, F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::exception& e) {
    ReportError(log, fmt::format("{} failed: {}", what, e.what()));
  } catch (...) {
    ReportError(log, fmt::format("{} failed: unknown error", what));
  }
  // Reached only after a caught exception; body must therefore return an optional type.
  return std::nullopt;
}

// Why a key and IV cannot serve: which of the two ("key" or "IV") and what is wrong with it.
struct Unusable {
  std::string_view which;
  std::string_view why;
};

std::optional<Unusable> CheckKeyAndIv(std::string_view key, std::string_view iv) {
  if (!IsAsciiBlock(key)) return Unusable{"key", "must be exactly 8 ASCII characters"};
  if (!IsAsciiBlock(iv)) return Unusable{"IV", "must be exactly 8 ASCII characters"};
  Wiped<Block> keyBlock;
  keyBlock.value = ToBlock(key);
  Wiped<des_ctx> probe;
  // Nettle returns 0 here for a weak key. Eight 0x01 bytes, for example, pass the ASCII test but
  // are refused at this point.
  if (des_set_key(&probe.value, keyBlock.value.data()) != 1) {
    return Unusable{"key", "is a weak DES key; choose another"};
  }
  return std::nullopt;
}

}  // namespace

CryptUtil::CryptUtil() = default;

CryptUtil::CryptUtil(engine::Engine& engine) : log_(&engine.log()) {}

CryptUtil::~CryptUtil() {
  explicit_bzero(key_.data(), key_.size());
  explicit_bzero(iv_.data(), iv_.size());
}

bool CryptUtil::Configure(std::string_view key, std::string_view iv) {
  // Checking comes before the lock and the assignments, so a refused pair leaves the earlier
  // configuration working.
  if (const auto unusable = CheckKeyAndIv(key, iv)) {
    ReportError(log_.load(), fmt::format("cipher {} {}", unusable->which, unusable->why));
    return false;
  }
  std::lock_guard lock(mutex_);
  key_ = ToBlock(key);
  iv_ = ToBlock(iv);
  configured_ = true;
  // Lets the first failure under the new key produce the full explanation again.
  badPaddingSaid_ = false;
  return true;
}

// A failure goes to *problem when the caller supplies it and to the log otherwise, so the caller
// decides who reports it.
bool CryptUtil::Configure(const engine::Settings& settings, std::string* problem) {
  const auto fail = [this, problem](std::string message) {
    if (problem != nullptr) {
      *problem = std::move(message);
    } else {
      ReportError(log_.load(), message);
    }
    return false;
  };
  std::string key;
  std::string iv;
  try {
    if (settings.Find("cipher.key") == nullptr || settings.Find("cipher.iv") == nullptr) {
      return fail(fmt::format("{}: settings 'cipher.key' and 'cipher.iv' must both be set",
                              settings.SourceOf("cipher")));
    }
    key = settings.GetString("cipher.key");
    iv = settings.GetString("cipher.iv");
  } catch (const engine::SettingsError& e) {
    // The message names the source and the key, never the value.
    return fail(e.what());
  }
  // Checked here, ahead of the other overload's own check, so that the message can name the
  // setting and its source.
  const std::optional<Unusable> unusable = CheckKeyAndIv(key, iv);
  const bool ok = !unusable && Configure(key, iv);
  // Wiping before the message is built is fine: unusable views string literals, not these buffers.
  explicit_bzero(key.data(), key.size());
  explicit_bzero(iv.data(), iv.size());
  if (unusable) {
    const std::string name = unusable->which == "key" ? "cipher.key" : "cipher.iv";
    return fail(fmt::format("{}: key '{}' {}", settings.SourceOf(name), name, unusable->why));
  }
  return ok;
}

// An operation that has already taken its copy of the key still finishes with it.
void CryptUtil::ClearConfiguration() {
  std::lock_guard lock(mutex_);
  explicit_bzero(key_.data(), key_.size());
  explicit_bzero(iv_.data(), iv_.size());
  configured_ = false;
}

bool CryptUtil::IsConfigured() const {
  std::lock_guard lock(mutex_);
  return configured_;
}

// Null sends later messages to stderr. An operation that has already loaded the old pointer may
// still write to it.
void CryptUtil::SetLog(engine::Log* log) {
  log_.store(log);
}

// Both values are copied under one lock, so a concurrent Configure cannot pair an old key with a
// new IV.
bool CryptUtil::TakeMaterial(Block& key, Block& iv) const {
  std::lock_guard lock(mutex_);
  if (!configured_) return false;
  key = key_;
  iv = iv_;
  return true;
}

// Runs one operation with a fresh cipher context. Input for decryption must already be a
// non-empty multiple of the block size.
std::optional<std::vector<std::uint8_t>> CryptUtil::Run(
    Direction direction, const std::vector<std::uint8_t>& input) const {
  engine::Log* log = log_.load();
  Wiped<Block> key;
  Wiped<Block> iv;
  if (!TakeMaterial(key.value, iv.value)) {
    ReportError(log, "cipher key and IV are not configured");
    return std::nullopt;
  }
  Wiped<des_ctx> ctx;
  if (des_set_key(&ctx.value, key.value.data()) != 1) {
    ReportError(log, "cipher key is a weak DES key");
    return std::nullopt;
  }

  if (direction == Direction::Encrypt) {
    // PKCS#7: always 1 to 8 bytes of padding, each holding the padding length.
    const std::size_t pad = kBlock - input.size() % kBlock;
    // 13 input bytes get 3 bytes of value 3, making 16; 16 bytes get a full block of 8, making 24.
    // Padding even full blocks is what lets decryption remove it unambiguously.
    std::vector<std::uint8_t> plain(input);
    plain.insert(plain.end(), pad, static_cast<std::uint8_t>(pad));
    std::vector<std::uint8_t> out(plain.size());
    // Nettle updates the IV buffer as it chains, so it must be this call's copy and not iv_.
    cbc_encrypt(&ctx.value, &EncryptBlocks, kBlock, iv.value.data(), plain.size(), out.data(),
                plain.data());
    return out;
  }

  std::vector<std::uint8_t> out(input.size());
  cbc_decrypt(&ctx.value, &DecryptBlocks, kBlock, iv.value.data(), input.size(), out.data(),
              input.data());
  // back() relies on the non-empty input. A last byte of 3 demands that the final three bytes all
  // be 3; 0 or 9 is refused before the range is formed, which keeps it inside the buffer.
  const std::size_t pad = out.back();
  const bool padOk = pad >= 1 && pad <= kBlock &&
                     std::all_of(out.end() - static_cast<std::ptrdiff_t>(pad), out.end(),
                                 [pad](std::uint8_t b) { return b == pad; });
  if (!padOk) {
    ReportWrongKey(log, "bad padding");
    return std::nullopt;
  }
  // Padding alone leaves an empty vector, a valid result distinct from nullopt.
  out.resize(out.size() - pad);
  return out;
}

void CryptUtil::ReportWrongKey(engine::Log* log, std::string_view what) const {
  // exchange tests and sets in one step, so the long explanation appears once per configuration
  // and repeats become short warnings.
  if (!badPaddingSaid_.exchange(true)) {
    ReportError(log, fmt::format("decryption failed: {} (wrong key or IV, or damaged data): the "
                                 "enciphered scripts and version records cannot be deciphered "
                                 "with the configured key; check 'cipher.key' and 'cipher.iv' "
                                 "against those the content was packed with",
                                 what));
  } else {
    Report(log, engine::LogLevel::Warning,
           fmt::format("decryption failed: {} (wrong key or IV, or damaged data)", what));
  }
}

// Covers a wrong key that happens to yield valid padding; it shares the once-only flag with
// padding failures.
void CryptUtil::ReportUndecipherableText() const {
  ReportWrongKey(log_.load(), "the deciphered text is not UTF-8");
}

std::optional<std::vector<std::uint8_t>> CryptUtil::DecryptBytes(
    const std::vector<std::uint8_t>& bytes) const {
  if (bytes.empty() || bytes.size() % kBlock != 0) {
    ReportError(log_.load(),
                fmt::format("decryption failed: {} bytes is not a non-zero multiple of {}",
                            bytes.size(), kBlock));
    return std::nullopt;
  }
  return Run(Direction::Decrypt, bytes);
}

// No value in gives no value out, without a log line, whereas empty text is enciphered to one
// block, 16 hex digits.
std::optional<std::string> CryptUtil::Encrypt(std::optional<std::string_view> originalValue) const {
  if (!originalValue) return std::nullopt;
  return Guarded(log_.load(), "encryption", [&]() -> std::optional<std::string> {
    const std::vector<std::uint8_t> plain(originalValue->begin(), originalValue->end());
    auto cipher = Run(Direction::Encrypt, plain);
    if (!cipher) return std::nullopt;
    std::string hex = bytesToHexString(*cipher);
    // The text form is upper case: 'a' (97) minus 32 is 'A' (65). Decrypt accepts either case.
    std::transform(hex.begin(), hex.end(), hex.begin(),
                   [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 32) : c; });
    return hex;
  });
}

std::optional<std::string> CryptUtil::Decrypt(
    std::optional<std::string_view> encryptedValue) const {
  if (!encryptedValue) return std::nullopt;
  engine::Log* log = log_.load();
  return Guarded(log, "decryption", [&]() -> std::optional<std::string> {
    const std::vector<std::uint8_t> cipher = hexStringToByte(*encryptedValue, log);
    // An empty result from two or more characters means hexStringToByte has already logged the bad
    // digit. Shorter input falls through, so DecryptBytes reports the zero length.
    if (cipher.empty() && encryptedValue->size() >= 2) return std::nullopt;  // reported there
    auto plain = DecryptBytes(cipher);
    if (!plain) return std::nullopt;
    return std::string(plain->begin(), plain->end());
  });
}

std::optional<std::vector<std::uint8_t>> CryptUtil::Encrypt(
    const std::vector<std::uint8_t>* bytes) const {
  if (bytes == nullptr) return std::nullopt;
  return Guarded(log_.load(), "encryption", [&] { return Run(Direction::Encrypt, *bytes); });
}

std::optional<std::vector<std::uint8_t>> CryptUtil::Decrypt(
    const std::vector<std::uint8_t>* bytes) const {
  if (bytes == nullptr) return std::nullopt;
  return Guarded(log_.load(), "decryption", [&] { return DecryptBytes(*bytes); });
}

std::string CryptUtil::bytesToHexString(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0f]);
  }
  return hex;
}

std::vector<std::uint8_t> CryptUtil::hexStringToByte(std::string_view hex, engine::Log* log) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(hex.size() / 2);
  // Stepping by pairs ignores an unpaired last digit: "4fa" gives the single byte 0x4f, from 4 <<
  // 4 | 15.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int high = HexValue(hex[i]);
    const int low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) {
      ReportError(log, "not hexadecimal text");
      // Bytes converted so far are dropped, so the caller gets either the whole conversion or
      // nothing.
      return {};
    }
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}
