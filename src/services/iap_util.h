#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/script/script_function.h"
#include "platform/sdk/store_service.h"

namespace engine {
class Engine;
}

// The single object between the scripts and the in-app purchase service
// (engine::StoreService): scripts register the catalogue and one result function, start the
// service and buy by product id; every outcome reaches the result function, as
// (true, productId, transactionId, receipt, currencyCode) or (false, productId). Completed and
// pending purchases are confirmed with the service before the script hears of them, so a
// failing result function cannot leave a purchase unconfirmed (it is logged by the script host).
//
// One object per engine (Instance). The receipt is handed to the scripts only: it is never
// logged. Main thread only.
class IAPUtil : public engine::StoreListener {
 public:
  explicit IAPUtil(engine::Engine& engine);

  static IAPUtil& Instance(engine::Engine& engine);

  // Replaces the catalogue; every type name must be "Consumable", "NonConsumable" or
  // "Subscription", else nothing is replaced and ScriptError is thrown (a script error).
  void RegisterProducts(const std::map<std::string, std::string>& products);
  void RegisterCallback(engine::ScriptFunction callback);
  void InitializePurchasing();
  void BuyProductId(const std::string& productId, const std::string& payload);
  void ConsumePurchase() {}

  // The service's notifications.
  void OnInitialized() override;
  void OnInitializeFailed(engine::InitializationFailureReason reason) override;
  bool ProcessPurchase(const engine::StoreProduct& product) override;
  void OnPurchaseFailed(const engine::StoreProduct& product,
                        engine::PurchaseFailureReason reason) override;

  bool IsInitialized() const;
  const std::optional<std::map<std::string, engine::ProductType>>& m_ProductMap() const {
    return productMap_;
  }

 private:
  engine::StoreService* Store() const;
  void Result(const engine::ValueList& args);

  engine::Engine& engine_;
  std::optional<std::map<std::string, engine::ProductType>> productMap_;
  engine::ScriptFunction m_LuaCallback;
};
