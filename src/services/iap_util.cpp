/*
 * Links the scripts' purchase calls to the store service and returns results through one script
 * function. The expected order is RegisterProducts, RegisterCallback, InitializePurchasing, then
 * BuyProductId once the store reports itself initialised. The object passes itself to the store as
 * listener, so completed and failed purchases come back through ProcessPurchase and
 * OnPurchaseFailed, which build the arguments for Result. The catalogue stays unset until the
 * first successful registration.
 */
#include "services/iap_util.h"

#include "platform/core/engine.h"
#include "platform/script/script_error.h"

#define ENGINE_LOG_DOMAIN "services"

namespace {

bool IsPhone(engine::Engine& engine) {
  const auto platform = engine.application().platform();
  return platform == engine::Platform::Android || platform == engine::Platform::IPhone;
}

}  // namespace

// Keeps a reference, so the engine must outlive this object.
IAPUtil::IAPUtil(engine::Engine& engine) : engine_(engine) {}

IAPUtil& IAPUtil::Instance(engine::Engine& engine) {
  return engine.Service<IAPUtil>();
}

// Looked up on each use rather than cached, so a service added or removed later is noticed.
engine::StoreService* IAPUtil::Store() const {
  return engine_.FindService<engine::StoreService>();
}

bool IAPUtil::IsInitialized() const {
  const engine::StoreService* store = Store();
  return store != nullptr && store->initialized();
}

void IAPUtil::RegisterProducts(const std::map<std::string, std::string>& products) {
  ENGINE_LOG_INFO(engine_.log(), "IAP:注册商品");
  // Filled apart from productMap_, so that a throw halfway through leaves the previous catalogue
  // untouched.
  std::map<std::string, engine::ProductType> map;
  for (const auto& [id, type] : products) {
    // The match is exact and case-sensitive: "consumable" throws.
    if (type == "Consumable") {
      map[id] = engine::ProductType::Consumable;
    } else if (type == "NonConsumable") {
      map[id] = engine::ProductType::NonConsumable;
    } else if (type == "Subscription") {
      map[id] = engine::ProductType::Subscription;
    } else {
      throw engine::ScriptError("IAPUtil.RegisterProducts: product '" + id + "' has the type '" +
                                type + "'; expected Consumable, NonConsumable or Subscription");
    }
  }
  // An empty catalogue also counts as registered: the optional is then set, and
  // InitializePurchasing goes on.
  productMap_ = std::move(map);
}

void IAPUtil::RegisterCallback(engine::ScriptFunction callback) {
  m_LuaCallback = std::move(callback);
}

void IAPUtil::InitializePurchasing() {
  ENGINE_LOG_INFO(engine_.log(), "IAP:尝试初始化");
  // An initialised store is left alone, so a catalogue registered after that point is not sent to
  // it by this method.
  if (IsInitialized()) {
    ENGINE_LOG_INFO(engine_.log(), "IAP:已经初始化");
    return;
  }
  if (!productMap_) {
    ENGINE_LOG_INFO(engine_.log(), "IAP:找不到商品列表");
    return;
  }
  engine::StoreService* store = Store();
  if (store == nullptr) {
    ENGINE_LOG_INFO(engine_.log(), "IAP:no purchase service");
    return;
  }
  std::vector<engine::ProductDefinition> products;
  for (const auto& [id, type] : *productMap_) products.push_back({id, type});
  ENGINE_LOG_INFO(engine_.log(), "IAP:执行初始化");
  // The store receives this object as its listener, so the object must stay alive while the store
  // may still notify it.
  store->Initialize(products, this);
}

void IAPUtil::OnInitialized() {
  ENGINE_LOG_INFO(engine_.log(), "IAP:初始化成功");
}

void IAPUtil::OnInitializeFailed(engine::InitializationFailureReason reason) {
  ENGINE_LOG_INFO(engine_.log(), "IAP:初始化失败 原因:{}", engine::ToString(reason));
}

void IAPUtil::Result(const engine::ValueList& args) {
  // With no function registered the outcome is dropped, not queued.
  if (!m_LuaCallback) return;
  // A failing result function is logged by the script host; the bridge goes on.
  m_LuaCallback.Call(args);
}

void IAPUtil::BuyProductId(const std::string& productId, const std::string& payload) {
  ENGINE_LOG_INFO(engine_.log(), "IAP:尝试购买商品 商品ID:{} 附加:{}", productId, payload);
  if (!IsInitialized()) {
    ENGINE_LOG_INFO(engine_.log(), "IAP:Google支付SDK未初始化，购买失败");
    // Starts the store for a later attempt. The current purchase is not resumed: the script gets
    // (false, productId) and must call again.
    InitializePurchasing();
    Result({false, productId});
    return;
  }
  engine::StoreService* store = Store();
  // No null check is needed, since IsInitialized has just found the store.
  const engine::StoreProduct* product = store->FindProduct(productId);
  if (product == nullptr) {
    ENGINE_LOG_INFO(engine_.log(), "IAP:未找到商品 商品ID:{}", productId);
    return;
  }
  if (!product->availableToPurchase) return;
  ENGINE_LOG_INFO(engine_.log(), "IAP:发送购买请求 商品ID:{}", product->id);
  ENGINE_LOG_INFO(engine_.log(), "IAP:productID:{} payload:{}", productId, payload);
  store->InitiatePurchase(product->id, payload);
}

bool IAPUtil::ProcessPurchase(const engine::StoreProduct& product) {
  ENGINE_LOG_INFO(engine_.log(), "IAP:商品购买成功 商品ID:{}", product.id);
  // Confirmation comes before Result, so the store has been told even if the script function
  // fails.
  if (engine::StoreService* store = Store()) store->ConfirmPendingPurchase(product);
  Result({true, product.id, product.transactionID, product.receipt, product.isoCurrencyCode});
  return true;
}

void IAPUtil::OnPurchaseFailed(const engine::StoreProduct& product,
                               engine::PurchaseFailureReason reason) {
  ENGINE_LOG_INFO(engine_.log(), "IAP:商品购买失败 商品ID:{} 原因:{}", product.id,
                  engine::ToString(reason));
  // On other platforms the failure is logged and the script function is not called.
  if (!IsPhone(engine_)) return;
  // A purchase that is already pending is treated as a success: it is confirmed, and the script
  // gets the same five values as from ProcessPurchase.
  if (reason == engine::PurchaseFailureReason::AlreadyPending) {
    if (engine::StoreService* store = Store()) store->ConfirmPendingPurchase(product);
    Result({true, product.id, product.transactionID, product.receipt, product.isoCurrencyCode});
    ENGINE_LOG_INFO(engine_.log(), "补单{}", product.id);
    return;
  }
  Result({false, product.id});
  ENGINE_LOG_INFO(engine_.log(), "购买失败 failureReason={} transactionID={}\n{}",
                  engine::ToString(reason), product.transactionID, product.ToString());
}
