/*
 * Signs and checks purchase receipts, and appends analytics events to a file. Sign serialises the
 * purchase to text and places Mac's tag over that text beside it; Verify recomputes the tag from
 * the carried text and reads the purchase only once the two agree. Both depend on the one key
 * settled at construction. Append checks a whole batch before it takes the mutex and writes one
 * line for each id it has not yet seen.
 */
#include "apps/devserver/services.h"

#include <nettle/hmac.h>

#include <chrono>
#include <fstream>
#include <random>

namespace devserver {
namespace {

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

// Compares without stopping at the first difference, so the time taken tells nothing.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

}  // namespace

ReceiptSigner::ReceiptSigner(std::string key) : key_(std::move(key)) {
  if (key_.empty()) {
    // With a random key, receipts signed by an earlier ReceiptSigner no longer verify. The 64 hex
    // characters themselves serve as the key, not the 32 bytes behind them.
    std::random_device device;
    std::uint8_t bytes[32];
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(device());
    key_ = Hex(bytes, sizeof bytes);
  }
}

std::string ReceiptSigner::Mac(const std::string& text) const {
  hmac_sha256_ctx ctx;
  hmac_sha256_set_key(&ctx, key_.size(), reinterpret_cast<const std::uint8_t*>(key_.data()));
  hmac_sha256_update(&ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  hmac_sha256_digest(&ctx, sizeof digest, digest);
  return Hex(digest, sizeof digest);
}

std::string ReceiptSigner::Sign(const std::string& productId, const std::string& transactionId,
                                const std::string& payload) const {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const nlohmann::json purchase = {{"productId", productId},
                                   {"transactionId", transactionId},
                                   {"developerPayload", payload},
                                   {"purchaseTime", now}};
  // The purchase travels as a string, not as a nested object, so Verify hashes the very bytes
  // signed here and does not depend on how JSON is laid out when written again.
  const std::string text = purchase.dump();
  const nlohmann::json receipt = {{"Store", "DesktopStore"},
                                  {"TransactionID", transactionId},
                                  {"Payload", text},
                                  {"signature", Mac(text)}};
  return receipt.dump();
}

std::optional<std::string> ReceiptSigner::Verify(const std::string& receipt) const {
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // ends in nullopt.
  const nlohmann::json doc = nlohmann::json::parse(receipt, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  const auto payload = doc.find("Payload");
  const auto signature = doc.find("signature");
  if (payload == doc.end() || signature == doc.end() || !payload->is_string() ||
      !signature->is_string()) {
    return std::nullopt;
  }
  if (!SameText(Mac(payload->get<std::string>()), signature->get<std::string>())) {
    return std::nullopt;
  }
  const nlohmann::json purchase =
      nlohmann::json::parse(payload->get<std::string>(), nullptr, false);
  // The object test must come first, as value() throws on other types. A missing id becomes null
  // and fails the string test.
  if (!purchase.is_object() || !purchase.value("transactionId", nlohmann::json()).is_string()) {
    return std::nullopt;
  }
  return purchase["transactionId"].get<std::string>();
}

AnalyticsSink::AnalyticsSink(std::string file) : file_(std::move(file)) {}

AnalyticsSink::Result AnalyticsSink::Append(const std::string& eventsJson) {
  Result result;
  const nlohmann::json events = nlohmann::json::parse(eventsJson, nullptr, false);
  if (!events.is_array()) {
    result.error = "events must be a JSON array";
    return result;
  }
  // Checking all events before writing means that a bad last event leaves the file and seen_
  // untouched.
  for (const nlohmann::json& event : events) {
    if (!event.is_object() || !event.value("id", nlohmann::json()).is_string()) {
      result.error = "every event must be an object with a string id";
      return result;
    }
  }
  // Held across the id check and the write, so two requests carrying the same id cannot both
  // append it.
  std::lock_guard lock(mutex_);
  std::ofstream out(file_, std::ios::app | std::ios::binary);
  if (!out) {
    // RouteServices answers 500 for errors that begin with "cannot" and 400 for the rest, so the
    // wording matters.
    result.error = "cannot append to the analytics file";
    return result;
  }
  for (const nlohmann::json& event : events) {
    const std::string id = event["id"].get<std::string>();
    // This also catches repeats within one batch: ids a, b, a add 2.
    if (!seen_.insert(id).second) continue;
    out << event.dump() << '\n';
    ++result.added;
  }
  out.flush();
  if (!out) result.error = "cannot append to the analytics file";
  return result;
}

}  // namespace devserver
