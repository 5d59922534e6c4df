#pragma once

#include <string>
#include <vector>

namespace engine {

enum class ProductType { Consumable, NonConsumable, Subscription };

// Why the store could not start.
enum class InitializationFailureReason { StoreUnavailable, NoProducts, UnknownApp };

// Why a purchase did not complete. AlreadyPending: a purchase of this product is
// already waiting; the product then carries that purchase's transaction and receipt.
enum class PurchaseFailureReason {
  StoreUnavailable,
  AlreadyPending,
  ProductNotForSale,
  BadSignature,
  Cancelled,
  Declined,
  Duplicate,
  Unknown,
};

const char* ToString(InitializationFailureReason reason);
const char* ToString(PurchaseFailureReason reason);

struct ProductDefinition {
  std::string id;
  ProductType type = ProductType::Consumable;
};

// A product as the store lists it; the transaction fields are set for a product handed over
// with a purchase.
struct StoreProduct {
  std::string id;
  ProductType type = ProductType::Consumable;
  bool availableToPurchase = true;
  std::string isoCurrencyCode;
  std::string localizedPrice;
  std::string transactionID;
  std::string receipt;
  // A short text form for logs; it leaves the receipt out.
  std::string ToString() const;
};

// What the store tells the game. Every call comes on the main thread, in a later frame than
// the request that caused it.
class StoreListener {
 public:
  virtual ~StoreListener() = default;
  virtual void OnInitialized() = 0;
  virtual void OnInitializeFailed(InitializationFailureReason reason) = 0;
  // A completed purchase, new or left over from an earlier run. Answer true when the game has
  // finished with it (the store forgets it), false to keep it pending until
  // ConfirmPendingPurchase.
  virtual bool ProcessPurchase(const StoreProduct& product) = 0;
  virtual void OnPurchaseFailed(const StoreProduct& product, PurchaseFailureReason reason) = 0;
};

// The in-app purchase service as an engine service (engine.FindService<StoreService>()).
// Initialize starts the store with the catalogue; once OnInitialized has come, FindProduct and
// InitiatePurchase work. A purchase the store completed stays unfinished, also across a
// restart, until the game finishes it (ProcessPurchase answers true) or confirms it. The
// listener must outlive the service or be replaced. Main thread only.
class StoreService {
 public:
  virtual ~StoreService() = default;
  virtual void Initialize(const std::vector<ProductDefinition>& products,
                          StoreListener* listener) = 0;
  virtual bool initialized() const = 0;
  // Null for a product the store does not list, or before initialisation.
  virtual const StoreProduct* FindProduct(const std::string& id) const = 0;
  virtual void InitiatePurchase(const std::string& productId, const std::string& payload) = 0;
  virtual void ConfirmPendingPurchase(const StoreProduct& product) = 0;
};

}  // namespace engine
