/*
 * Simulates an in-app store whose purchases are signed by the game server and recorded on disk
 * until the game finishes them. Initialize builds the product list and, after a delay, tells the
 * listener and hands over recorded purchases again. InitiatePurchase draws a scripted outcome;
 * "success" and "pending" go on to Sign, then to the record, then to the listener, and Finish
 * removes the entry once the game accepts it. Delays and listener calls run from one queue in the
 * Completions hook. Everything the callbacks share lives in State, whose alive flag and listener
 * are cleared on destruction.
 */
#include "platform/sdk/desktop_store.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/net/http_client.h"
#include "platform/sdk/sdk_files.h"
#include "platform/sdk/stand_in_settings.h"

#define ENGINE_LOG_DOMAIN "sdk"

namespace engine {

namespace {

constexpr const char* kRoot = "services.store";

const char* TypeName(ProductType type) {
  switch (type) {
    case ProductType::Consumable:
      return "Consumable";
    case ProductType::NonConsumable:
      return "NonConsumable";
    case ProductType::Subscription:
      return "Subscription";
  }
  // Reached only by a value outside the enumeration, such as one made by a cast; the other name
  // functions end in the same way.
  return "Consumable";
}

bool Contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

const char* ToString(InitializationFailureReason reason) {
  switch (reason) {
    case InitializationFailureReason::StoreUnavailable:
      return "StoreUnavailable";
    case InitializationFailureReason::NoProducts:
      return "NoProducts";
    case InitializationFailureReason::UnknownApp:
      return "UnknownApp";
  }
  return "StoreUnavailable";
}

const char* ToString(PurchaseFailureReason reason) {
  switch (reason) {
    case PurchaseFailureReason::StoreUnavailable:
      return "StoreUnavailable";
    case PurchaseFailureReason::AlreadyPending:
      return "AlreadyPending";
    case PurchaseFailureReason::ProductNotForSale:
      return "ProductNotForSale";
    case PurchaseFailureReason::BadSignature:
      return "BadSignature";
    case PurchaseFailureReason::Cancelled:
      return "Cancelled";
    case PurchaseFailureReason::Declined:
      return "Declined";
    case PurchaseFailureReason::Duplicate:
      return "Duplicate";
    case PurchaseFailureReason::Unknown:
      return "Unknown";
  }
  return "Unknown";
}

// An example of the result: "Product gems (Consumable, USD 0.99, not for sale)". The last part
// appears only for products that are not for sale, and a transaction only when there is one.
std::string StoreProduct::ToString() const {
  return "Product " + id + " (" + TypeName(type) + ", " + isoCurrencyCode + " " + localizedPrice +
         (availableToPurchase ? "" : ", not for sale") +
         (transactionID.empty() ? "" : ", transaction " + transactionID) + ")";
}

DesktopStore::DesktopStore(Engine& engine, const Settings& settings, std::string serverBaseUrl)
    : engine_(engine), serverBaseUrl_(std::move(serverBaseUrl)), state_(std::make_shared<State>()) {
  const std::string root = kRoot;
  // An explicit null is accepted like a missing section. Any other value that is not an object
  // stops construction before the single keys are read.
  if (const nlohmann::json* node = settings.Find(root);
      node != nullptr && !node->is_null() && !node->is_object()) {
    throw SettingsError(settings.SourceOf(root) + ": key '" + root + "' must be an object");
  }
  State& s = *state_;
  s.initializeOutcome = settings.GetString(root + ".initialize", "success");
  // The failure names are spelled as ToString(InitializationFailureReason) gives them. A misspelt
  // one is refused here, because Initialize would otherwise treat it as StoreUnavailable.
  if (!Contains({"success", "StoreUnavailable", "NoProducts", "UnknownApp"}, s.initializeOutcome)) {
    throw SettingsError(settings.SourceOf(root + ".initialize") + ": key '" + root +
                        ".initialize' must be success, StoreUnavailable, "
                        "NoProducts or UnknownApp");
  }
  s.initializeSeconds = stand_in::ReadSeconds(settings, root + ".initializeSeconds", 0.2);
  s.purchase = stand_in::ReadOutcomes(
      settings, root + ".purchase", {"success"},
      {"success", "pending", "cancel", "declined", "unavailable", "failure"});
  s.purchaseSeconds = stand_in::ReadSeconds(settings, root + ".purchaseSeconds", 0.5);
  s.currency = settings.GetString(root + ".currency", "USD");
  s.unknownProducts = settings.GetStringList(root + ".unknownProducts");
  s.unavailableProducts = settings.GetStringList(root + ".unavailableProducts");
  s.file = std::filesystem::path(engine_.application().persistentDataPath()) / "store" /
           "transactions.json";
  // The record is read before the hook exists, so unfinished purchases are in place before any
  // queued callback can run.
  Load();
  s.hook = engine_.AddHook(FramePhase::Completions,
                           [&engine, state = state_] { Deliver(engine, state); });
}

// The queued callbacks capture this object and are dropped with the queue. The hook holds only the
// State, and removes itself on its next run because alive is false.
DesktopStore::~DesktopStore() {
  state_->alive = false;
  state_->events.Clear();
  state_->listener = nullptr;
}

void DesktopStore::Install(Engine& engine, const Settings& settings, std::string serverBaseUrl) {
  engine.SetService<StoreService>(
      std::make_shared<DesktopStore>(engine, settings, std::move(serverBaseUrl)));
}

void DesktopStore::After(double seconds, std::function<void()> fire) {
  state_->events.After(engine_.time(), seconds, std::move(fire));
}

void DesktopStore::Deliver(Engine& engine, const std::shared_ptr<State>& state) {
  if (!state->alive) {
    engine.RemoveHook(state->hook);
    return;
  }
  state->events.RunDue(engine, state->alive, "store listener");
}

// A missing file simply means that nothing is waiting. A damaged one is logged and left on disk
// until the next Save replaces it.
void DesktopStore::Load() {
  const std::optional<std::string> text = sdk_files::ReadAll(state_->file);
  if (!text) return;
  const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
  if (!doc.is_array()) {
    ENGINE_LOG_ERROR(engine_.log(), "the store's record {} is damaged; it is started afresh",
                     state_->file.string());
    return;
  }
  for (const nlohmann::json& entry : doc) {
    // Asking for a value with a null default makes an absent field fail the string test instead of
    // throwing. An entry that fails is skipped, and so it disappears from the file at the next
    // Save.
    if (!entry.is_object() || !entry.value("productId", nlohmann::json()).is_string() ||
        !entry.value("transactionId", nlohmann::json()).is_string() ||
        !entry.value("receipt", nlohmann::json()).is_string()) {
      continue;
    }
    state_->unfinished.push_back({entry["productId"].get<std::string>(),
                                  entry["transactionId"].get<std::string>(),
                                  entry["receipt"].get<std::string>()});
  }
}

void DesktopStore::Save() {
  nlohmann::json doc = nlohmann::json::array();
  for (const Unfinished& u : state_->unfinished) {
    doc.push_back(
        {{"productId", u.productId}, {"transactionId", u.transactionId}, {"receipt", u.receipt}});
  }
  // If the write fails, the purchase stays in memory and can still be finished in this run, but a
  // restart would not find it.
  if (auto problem = sdk_files::WriteReplacing(state_->file, doc.dump())) {
    ENGINE_LOG_ERROR(engine_.log(), "the store cannot keep its purchases: {}", *problem);
  }
}

void DesktopStore::Initialize(const std::vector<ProductDefinition>& products,
                              StoreListener* listener) {
  // The listener is replaced even while an initialization is under way, so the newest one gets the
  // answer. The product list still comes from the call that started it.
  state_->listener = listener;
  if (state_->initializing) return;
  state_->initializing = true;
  std::map<std::string, StoreProduct> listed;
  for (const ProductDefinition& definition : products) {
    // An unknown product is left out altogether and FindProduct gives null for it, while an
    // unavailable one is listed with its flag off.
    if (Contains(state_->unknownProducts, definition.id)) continue;
    StoreProduct p;
    p.id = definition.id;
    p.type = definition.type;
    p.availableToPurchase = !Contains(state_->unavailableProducts, definition.id);
    p.isoCurrencyCode = state_->currency;
    p.localizedPrice = "0.99";
    // For a repeated id, emplace keeps the first definition.
    listed.emplace(p.id, std::move(p));
  }
  // The lambda is mutable so that the list can be moved out of it; the callback is meant to run
  // once.
  After(state_->initializeSeconds, [this, listed = std::move(listed)]() mutable {
    State& s = *state_;
    // Cleared before the listener is called, so that it may start another Initialize from its
    // failure callback.
    s.initializing = false;
    StoreListener* l = s.listener;
    if (s.initializeOutcome != "success") {
      InitializationFailureReason reason = InitializationFailureReason::StoreUnavailable;
      if (s.initializeOutcome == "NoProducts") {
        reason = InitializationFailureReason::NoProducts;
      } else if (s.initializeOutcome == "UnknownApp") {
        reason = InitializationFailureReason::UnknownApp;
      }
      if (l != nullptr) l->OnInitializeFailed(reason);
      return;
    }
    // This happens when no products were asked for, or when each of them is in unknownProducts.
    if (listed.empty()) {
      if (l != nullptr) l->OnInitializeFailed(InitializationFailureReason::NoProducts);
      return;
    }
    // The products and the flag are set before OnInitialized, so the listener can look up or buy
    // products from inside that call.
    s.products = std::move(listed);
    s.initialized = true;
    if (l == nullptr) return;
    l->OnInitialized();
    // Purchases an earlier run left unfinished are handed over again.
    const std::vector<Unfinished> left = s.unfinished;
    for (const Unfinished& u : left) {
      if (!state_->alive || state_->listener == nullptr) return;
      // A purchase whose product is not listed this time stays in the record for a later
      // initialization.
      if (state_->products.count(u.productId) == 0) continue;
      if (state_->listener->ProcessPurchase(
              WithTransaction(u.productId, u.transactionId, u.receipt))) {
        Finish(u.transactionId);
      }
    }
  });
}

// The pointer leads into the product map, and a later successful Initialize replaces that map.
// Keep a copy of the product, not the pointer, across callbacks.
const StoreProduct* DesktopStore::FindProduct(const std::string& id) const {
  if (!state_->initialized) return nullptr;
  const auto it = state_->products.find(id);
  return it == state_->products.end() ? nullptr : &it->second;
}

StoreProduct DesktopStore::WithTransaction(const std::string& productId,
                                           const std::string& transactionId,
                                           const std::string& receipt) const {
  // The listed product is copied, so the transaction and receipt never end up in the catalogue. A
  // product that is not listed gets default details and the given id.
  StoreProduct p;
  if (const StoreProduct* listed = FindProduct(productId)) p = *listed;
  p.id = productId;
  p.transactionID = transactionId;
  p.receipt = receipt;
  return p;
}

// The checks run in order: not listed, another purchase under way, then the same product still
// unfinished. Each refusal returns before an outcome is drawn, so it does not use up an entry of
// the script.
void DesktopStore::InitiatePurchase(const std::string& productId, const std::string& payload) {
  State& s = *state_;
  const StoreProduct* product = FindProduct(productId);
  // Failures are queued even with a delay of 0, so the listener is not called from inside
  // InitiatePurchase. The listener is looked up when the callback runs, since it may have changed
  // by then.
  auto fail = [this, productId](PurchaseFailureReason reason, double seconds) {
    After(seconds, [this, productId, reason] {
      if (state_->listener != nullptr) {
        state_->listener->OnPurchaseFailed(WithTransaction(productId, "", ""), reason);
      }
    });
  };
  if (product == nullptr) {
    fail(PurchaseFailureReason::ProductNotForSale, 0.0);
    return;
  }
  if (s.purchasing) {
    fail(PurchaseFailureReason::Unknown, 0.0);
    return;
  }
  // A purchase of this product that is still waiting blocks a new one.
  for (const Unfinished& u : s.unfinished) {
    if (u.productId == productId) {
      // The earlier transaction and its receipt are passed along, so the game can tell which
      // purchase is in the way. The entry is copied because the list may change before the
      // callback runs.
      After(0.0, [this, u] {
        if (state_->listener != nullptr) {
          state_->listener->OnPurchaseFailed(
              WithTransaction(u.productId, u.transactionId, u.receipt),
              PurchaseFailureReason::AlreadyPending);
        }
      });
      return;
    }
  }
  const std::string outcome = stand_in::NextOutcome(s.purchase, s.nextPurchase);
  const double seconds = s.purchaseSeconds;
  if (outcome == "cancel") return fail(PurchaseFailureReason::Cancelled, seconds);
  if (outcome == "declined") return fail(PurchaseFailureReason::Declined, seconds);
  if (outcome == "unavailable") return fail(PurchaseFailureReason::ProductNotForSale, seconds);
  if (outcome == "failure") return fail(PurchaseFailureReason::Unknown, seconds);
  // Set only for purchases that go on to signing; the scripted failures above have already
  // returned. It stays set through the delay and the request, and the signing callback clears it
  // on success and on failure.
  s.purchasing = true;
  const bool pending = outcome == "pending";
  // One id is made before the wait and used for the server request, the record and the listener,
  // which is how Finish later finds the entry.
  const std::string transactionId = "desktop." + sdk_files::RandomHex(16);
  After(seconds, [this, productId, transactionId, payload, pending] {
    Sign(productId, transactionId, payload,
         [this, productId, transactionId, pending](bool ok, std::string receipt) {
           state_->purchasing = false;
           StoreListener* l = state_->listener;
           // Nothing has been recorded yet, so a purchase the server did not sign leaves no trace
           // and the product can be bought again.
           if (!ok) {
             if (l != nullptr) {
               l->OnPurchaseFailed(WithTransaction(productId, "", ""),
                                   PurchaseFailureReason::StoreUnavailable);
             }
             return;
           }
           // Kept before the game hears of it, so a crash cannot lose a purchase paid for.
           state_->unfinished.push_back({productId, transactionId, receipt});
           Save();
           const StoreProduct product = WithTransaction(productId, transactionId, receipt);
           // The listener is told from the hook, not from inside the HTTP callback. If there is no
           // listener by then, the entry stays recorded and the next successful Initialize offers
           // it.
           After(0.0, [this, product, pending] {
             StoreListener* listener = state_->listener;
             if (listener == nullptr) return;
             // A pending purchase is signed and recorded like any other, but reported as
             // AlreadyPending. It blocks new purchases of that product until it is confirmed, or
             // until a later Initialize passes it to ProcessPurchase and that returns true.
             if (pending) {
               listener->OnPurchaseFailed(product, PurchaseFailureReason::AlreadyPending);
             } else if (listener->ProcessPurchase(product)) {
               Finish(product.transactionID);
             }
           });
         });
  });
}

// Asks the server for a receipt and calls done once with the result, or not at all if the store
// has gone by then.
void DesktopStore::Sign(const std::string& productId, const std::string& transactionId,
                        const std::string& payload, std::function<void(bool, std::string)> done) {
  auto request = HttpRequest::Make(
      serverBaseUrl_ + "Store/signReceipt", HttpMethod::Post,
      [this, weak = std::weak_ptr<State>(state_), done = std::move(done)](HttpRequest& r,
                                                                          HttpResponse* response) {
        auto s = weak.lock();
        // This object may be used only after this test: the request can outlive the store, and the
        // weak pointer and the flag show whether it did.
        if (!s || !s->alive) return;
        if (r.State() != HttpRequestState::Finished || response == nullptr ||
            !response->IsSuccess()) {
          ENGINE_LOG_ERROR(
              engine_.log(), "the game server did not sign the receipt: {}",
              response != nullptr ? std::to_string(response->StatusCode) : r.Exception());
          done(false, "");
          return;
        }
        const nlohmann::json answer = nlohmann::json::parse(response->DataAsText(), nullptr, false);
        // A successful status is not enough: the body must be a JSON object with a text "receipt",
        // otherwise the purchase fails.
        if (!answer.is_object() || !answer.value("receipt", nlohmann::json()).is_string()) {
          ENGINE_LOG_ERROR(engine_.log(), "the game server's receipt answer is not readable");
          done(false, "");
          return;
        }
        done(true, answer["receipt"].get<std::string>());
      });
  request->AddField("productId", productId);
  request->AddField("transactionId", transactionId);
  request->AddField("payload", payload);
  engine_.Service<HttpClient>().Send(std::move(request));
}

void DesktopStore::Finish(const std::string& transactionId) {
  auto& list = state_->unfinished;
  const auto before = list.size();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const Unfinished& u) { return u.transactionId == transactionId; }),
             list.end());
  // An id that is unknown or already finished changes nothing and writes nothing, so confirming a
  // purchase that ProcessPurchase has also accepted does no harm.
  if (list.size() != before) Save();
}

void DesktopStore::ConfirmPendingPurchase(const StoreProduct& product) {
  Finish(product.transactionID);
}

}  // namespace engine
