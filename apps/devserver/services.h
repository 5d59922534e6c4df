#pragma once
// The game server's side of the vendor-service stand-ins:
//
//   POST <base>Store/signReceipt    fields productId, transactionId, payload: answers
//                                   {"receipt": "<receipt JSON text>"}; the receipt holds the
//                                   purchase and "signature", the lower-case hex HMAC-SHA256 of
//                                   its "payload" text under the server's receipt key
//   POST <base>Store/verifyReceipt  field receipt: answers {"valid": bool, "transactionId"}
//   POST <base>Analytics/collect    field events: a JSON array of event objects, each with a
//                                   unique "id"; each new one is appended to the analytics file
//                                   as one line (an id seen before is skipped, so a batch sent
//                                   again after a lost answer is not counted twice)
//   GET  <base>Config/remote        the remote configuration, a JSON object
//
// The receipt key never leaves the server: it is not logged and not part of any answer.

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "apps/devserver/config.h"

namespace devserver {

class ReceiptSigner {
 public:
  // An empty key makes a random one for the life of the object.
  explicit ReceiptSigner(std::string key);
  // The receipt text for one purchase.
  std::string Sign(const std::string& productId, const std::string& transactionId,
                   const std::string& payload) const;
  // The transaction id of a receipt whose signature holds; nullopt for anything else.
  std::optional<std::string> Verify(const std::string& receipt) const;

 private:
  std::string Mac(const std::string& text) const;
  std::string key_;
};

class AnalyticsSink {
 public:
  explicit AnalyticsSink(std::string file);
  bool enabled() const { return !file_.empty(); }
  // Appends the new events of the JSON array text; answers how many were new, or the reason
  // the batch was refused (not an array, an event without a string id, a write failure).
  struct Result {
    int added = 0;
    std::string error;
  };
  Result Append(const std::string& eventsJson);

 private:
  std::string file_;
  std::mutex mutex_;
  std::set<std::string> seen_;
};

}  // namespace devserver
