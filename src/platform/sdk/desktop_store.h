#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/settings.h"
#include "platform/sdk/delayed_calls.h"
#include "platform/sdk/store_service.h"

namespace engine {

// The desktop stand-in for the in-app purchase service. There is no store on a desktop, so the
// outcomes come from the settings, under "services.store" (every key optional):
//
//   "initialize": "success"      or the failure reason to report: "StoreUnavailable",
//                                "NoProducts", "UnknownApp"
//   "initializeSeconds": 0.2     real seconds until the store answers Initialize
//   "purchase": ["success"]      one entry per purchase, in order, the last one repeating:
//                                "success", "pending" (the purchase waits: reported as
//                                AlreadyPending with its transaction), "cancel",
//                                "declined", "unavailable", "failure"
//   "purchaseSeconds": 0.5       real seconds from the request to the store's answer
//   "currency": "USD"            the ISO currency code of every product
//   "unknownProducts": []        catalogue ids the store does not list
//   "unavailableProducts": []    ids listed but not for sale
//
// Receipts are signed by the game server: a completed or pending purchase is sent to
// POST <server>Store/signReceipt (fields productId, transactionId, payload) and the signed
// receipt of its answer is what the game gets; when the server cannot sign, the purchase fails
// (StoreUnavailable). The server base URL is given to the constructor.
//
// Purchases the store completed and the game has not finished yet are kept in
// <persistentDataPath>/store/transactions.json (written to a temporary file and renamed) and
// handed over again through ProcessPurchase after the next successful Initialize, as a real
// store does after a crash. Main thread only.
class DesktopStore : public StoreService {
 public:
  // Throws SettingsError for malformed settings.
  DesktopStore(Engine& engine, const Settings& settings, std::string serverBaseUrl);
  ~DesktopStore() override;
  DesktopStore(const DesktopStore&) = delete;
  DesktopStore& operator=(const DesktopStore&) = delete;

  void Initialize(const std::vector<ProductDefinition>& products, StoreListener* listener) override;
  bool initialized() const override { return state_->initialized; }
  const StoreProduct* FindProduct(const std::string& id) const override;
  void InitiatePurchase(const std::string& productId, const std::string& payload) override;
  void ConfirmPendingPurchase(const StoreProduct& product) override;

  // The purchases kept unfinished (also on disk).
  std::size_t unfinishedCount() const { return state_->unfinished.size(); }
  const std::filesystem::path& transactionsFile() const { return state_->file; }

  static void Install(Engine& engine, const Settings& settings, std::string serverBaseUrl);

 private:
  struct Unfinished {
    std::string productId;
    std::string transactionId;
    std::string receipt;
  };
  struct State {
    bool alive = true;
    Engine::HookId hook = 0;
    std::filesystem::path file;
    std::string initializeOutcome;
    double initializeSeconds = 0.2;
    std::vector<std::string> purchase;
    std::size_t nextPurchase = 0;
    double purchaseSeconds = 0.5;
    std::string currency;
    std::vector<std::string> unknownProducts;
    std::vector<std::string> unavailableProducts;
    bool initialized = false;
    bool initializing = false;
    bool purchasing = false;
    StoreListener* listener = nullptr;
    std::map<std::string, StoreProduct> products;
    std::vector<Unfinished> unfinished;
    stand_in::DelayedCalls events;
  };

  static void Deliver(Engine& engine, const std::shared_ptr<State>& state);
  void After(double seconds, std::function<void()> fire);
  void Load();
  void Save();
  void Sign(const std::string& productId, const std::string& transactionId,
            const std::string& payload, std::function<void(bool, std::string)> done);
  void Finish(const std::string& transactionId);
  StoreProduct WithTransaction(const std::string& productId, const std::string& transactionId,
                               const std::string& receipt) const;

  Engine& engine_;
  std::string serverBaseUrl_;
  std::shared_ptr<State> state_;
};

}  // namespace engine
