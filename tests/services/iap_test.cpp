// Purchases through IAPUtil on the desktop store, whose receipts the local game server signs:
// every outcome reaches the script's result function, completed and pending purchases are
// confirmed before the script hears of them, and a purchase the store completed survives a
// restart of the game until it is confirmed.

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/sdk/desktop_store.h"
#include "platform/sdk/sdk_files.h"
#include "services/iap_util.h"
#include "services_fixture.h"

namespace {

using services_testing::LocalGameServer;
using services_testing::ServicesFixture;
using Strings = std::vector<std::string>;

std::string StoreSettings(const std::string& store) {
  return R"({"services": {"store": )" + store + "}}";
}

struct Shop {
  Shop(LocalGameServer& server, const std::string& store,
       engine::Platform platform = engine::Platform::Android,
       const std::filesystem::path& dataRoot = {})
      : f(StoreSettings(store), platform, dataRoot) {
    engine::DesktopStore::Install(f.engine(), f.settings(), server.BaseUrl());
    this->store =
        static_cast<engine::DesktopStore*>(f.engine().FindService<engine::StoreService>());
  }
  // Registers the catalogue and the result function, and starts the service.
  void Open(bool initialize = true) {
    f.Lua(R"(
      IAPUtil.Instance:RegisterProducts({coins_100 = "Consumable", vip = "NonConsumable"})
      IAPUtil.Instance:RegisterCallback(function(...) record("IAP", "Result", ...) end)
    )");
    if (!initialize) return;
    f.Lua("IAPUtil.Instance:InitializePurchasing()");
    ASSERT_TRUE(f.RunUntil([&] { return IAPUtil::Instance(f.engine()).IsInitialized(); }))
        << f.LogText();
  }
  void Buy(const std::string& id) {
    f.Lua("IAPUtil.Instance:BuyProductId('" + id + "', 'order-7')");
  }
  // Steps until the result function was called `n` times (or a limit).
  Strings Results(std::size_t n = 1) {
    f.RunUntil([&] { return f.Calls("IAP.").size() >= n; }, 0.1, 60);
    return f.Calls("IAP.");
  }
  ServicesFixture f;
  engine::DesktopStore* store = nullptr;
};

// A result call "IAP.Result(true,coins_100,<tx>,<receipt>,USD)" split into its parts; the
// receipt holds commas, so the transaction id and the currency are taken from both ends.
struct Success {
  std::string product, transaction, receipt, currency;
};
Success ParseSuccess(const std::string& call) {
  const std::string prefix = "IAP.Result(true,";
  EXPECT_EQ(call.rfind(prefix, 0), 0u) << call;
  std::string rest = call.substr(prefix.size(), call.size() - prefix.size() - 1);
  Success s;
  s.product = rest.substr(0, rest.find(','));
  rest = rest.substr(s.product.size() + 1);
  s.transaction = rest.substr(0, rest.find(','));
  rest = rest.substr(s.transaction.size() + 1);
  s.currency = rest.substr(rest.rfind(',') + 1);
  s.receipt = rest.substr(0, rest.rfind(','));
  return s;
}

nlohmann::json Verify(LocalGameServer& server, const std::string& receipt) {
  httplib::Client client("127.0.0.1", std::stoi(server.BaseUrl().substr(17)));
  client.set_connection_timeout(5);
  client.set_read_timeout(5);
  auto res = client.Post("/Store/verifyReceipt", httplib::Params{{"receipt", receipt}});
  EXPECT_TRUE(res) << "no answer from the game server";
  return res ? nlohmann::json::parse(res->body) : nlohmann::json();
}

TEST(IapTest, CompletedPurchaseIsConfirmedAndReportedWithAReceiptTheServerVerifies) {
  LocalGameServer server;
  Shop shop(server, R"({"purchaseSeconds": 0.2, "initializeSeconds": 0})");
  shop.Open();
  shop.Buy("coins_100");
  const Strings results = shop.Results();
  ASSERT_EQ(results.size(), 1u) << shop.f.LogText();
  const Success s = ParseSuccess(results[0]);
  EXPECT_EQ(s.product, "coins_100");
  EXPECT_EQ(s.currency, "USD");
  EXPECT_FALSE(s.transaction.empty());
  // Confirmed before the script heard of it: the store keeps nothing unfinished.
  EXPECT_EQ(shop.store->unfinishedCount(), 0u);
  const nlohmann::json verdict = Verify(server, s.receipt);
  EXPECT_EQ(verdict["valid"], true);
  EXPECT_EQ(verdict["transactionId"], s.transaction);
  // A receipt changed after signing does not verify.
  std::string forged = s.receipt;
  forged.replace(forged.find("coins_100"), 9, "coins_999");
  EXPECT_EQ(Verify(server, forged)["valid"], false);
  // Receipts and the server's key stay out of the logs.
  EXPECT_EQ(shop.f.LogText().find(s.receipt), std::string::npos);
  EXPECT_EQ(shop.f.LogText().find("test-receipt-key"), std::string::npos);
  EXPECT_EQ(server.log().find("test-receipt-key"), std::string::npos);
  EXPECT_EQ(shop.f.LogCount("IAP:商品购买成功 商品ID:coins_100"), 1);
}

TEST(IapTest, AResultFunctionThatFailsLeavesThePurchaseConfirmed) {
  LocalGameServer server;
  Shop shop(server, R"({"purchaseSeconds": 0, "initializeSeconds": 0})");
  shop.Open();
  shop.f.Lua(R"(IAPUtil.Instance:RegisterCallback(function(ok, id)
      record("IAP", "Result", ok, id)
      error("the game's grant failed")
    end))");
  shop.Buy("coins_100");
  ASSERT_TRUE(shop.f.RunUntil([&] { return !shop.f.Calls("IAP.").empty(); }));
  EXPECT_EQ(shop.f.Calls("IAP."), (Strings{"IAP.Result(true,coins_100)"}));
  EXPECT_TRUE(shop.f.LogHas("the game's grant failed", engine::LogLevel::Error));
  EXPECT_EQ(shop.store->unfinishedCount(), 0u);
  // The bridge goes on: the next purchase is reported too.
  shop.Buy("vip");
  ASSERT_TRUE(shop.f.RunUntil([&] { return shop.f.Calls("IAP.").size() == 2; }));
}

struct OutcomeCase {
  const char* outcome;
  engine::Platform platform;
  Strings results;  // with the transaction fields of a success elided to "ok"
  const char* logLine;
};

TEST(IapTest, EveryStoreOutcomeReachesTheScriptsAsThePlatformRulesSay) {
  const std::vector<OutcomeCase> cases = {
      {"cancel",
       engine::Platform::Android,
       {"IAP.Result(false,coins_100)"},
       "购买失败 failureReason=Cancelled"},
      {"declined",
       engine::Platform::IPhone,
       {"IAP.Result(false,coins_100)"},
       "购买失败 failureReason=Declined"},
      {"failure",
       engine::Platform::Android,
       {"IAP.Result(false,coins_100)"},
       "购买失败 failureReason=Unknown"},
      {"pending", engine::Platform::Android, {"ok"}, "补单coins_100"},
      // Off the phones a failure is only logged.
      {"cancel", engine::Platform::DesktopPlayer, {}, "原因:Cancelled"},
      {"pending", engine::Platform::DesktopPlayer, {}, "原因:AlreadyPending"},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(std::string(c.outcome) + " on " + std::string(engine::PlatformName(c.platform)));
    LocalGameServer server;
    Shop shop(server,
              std::string(R"({"purchaseSeconds": 0, "initializeSeconds": 0, "purchase": [")") +
                  c.outcome + R"("]})",
              c.platform);
    shop.Open();
    shop.Buy("coins_100");
    ASSERT_TRUE(shop.f.RunUntil([&] { return shop.f.LogCount(c.logLine) > 0; }, 0.1, 100))
        << shop.f.LogText();
    shop.f.Run(0.5);
    Strings results = shop.f.Calls("IAP.");
    for (std::string& r : results) {
      if (r.rfind("IAP.Result(true,coins_100,", 0) == 0) r = "ok";
    }
    EXPECT_EQ(results, c.results);
  }
}

TEST(IapTest, ProductsTheStoreDoesNotSellEndWithoutAReport) {
  LocalGameServer server;
  Shop shop(server, R"({"purchaseSeconds": 0, "initializeSeconds": 0,
                        "unknownProducts": ["vip"], "unavailableProducts": ["coins_100"]})");
  shop.Open();
  shop.Buy("vip");
  shop.Buy("coins_100");
  shop.f.Run(1.0);
  EXPECT_TRUE(shop.f.Calls("IAP.").empty());
  EXPECT_EQ(shop.f.LogCount("IAP:未找到商品 商品ID:vip"), 1);
  EXPECT_EQ(shop.f.LogCount("IAP:发送购买请求"), 0);
}

TEST(IapTest, StartingRulesBeforeDuringAndAfterInitialisation) {
  LocalGameServer server;
  Shop shop(server, R"({"initializeSeconds": 0.3})");
  // Without a catalogue the service never starts.
  shop.f.Lua("IAPUtil.Instance:InitializePurchasing()");
  EXPECT_EQ(shop.f.LogCount("IAP:找不到商品列表"), 1);
  shop.Open(false);
  // Buying before the service is up fails at once and starts it.
  shop.Buy("coins_100");
  EXPECT_EQ(shop.f.Calls("IAP."), (Strings{"IAP.Result(false,coins_100)"}));
  EXPECT_EQ(shop.f.LogCount("IAP:Google支付SDK未初始化，购买失败"), 1);
  EXPECT_EQ(shop.f.LogCount("IAP:执行初始化"), 1);
  ASSERT_TRUE(shop.f.RunUntil([&] { return IAPUtil::Instance(shop.f.engine()).IsInitialized(); }));
  EXPECT_EQ(shop.f.LogCount("IAP:初始化成功"), 1);
  shop.f.Lua("IAPUtil.Instance:InitializePurchasing()");
  EXPECT_EQ(shop.f.LogCount("IAP:已经初始化"), 1);
  EXPECT_EQ(shop.f.LogCount("IAP:执行初始化"), 1);
  // A type name the catalogue does not know is a script error and replaces nothing.
  shop.f.Lua(R"(ok, err = pcall(function()
      IAPUtil.Instance:RegisterProducts({gems = "Gem"}) end))");
  shop.f.Lua("assert(not ok and err:find('Gem'))");
  ASSERT_TRUE(IAPUtil::Instance(shop.f.engine()).m_ProductMap().has_value());
  EXPECT_EQ(IAPUtil::Instance(shop.f.engine()).m_ProductMap()->count("coins_100"), 1u);
}

TEST(IapTest, InitialisationFailureIsOnlyLogged) {
  LocalGameServer server;
  Shop shop(server, R"({"initialize": "UnknownApp", "initializeSeconds": 0})");
  shop.Open(false);
  shop.f.Lua("IAPUtil.Instance:InitializePurchasing()");
  ASSERT_TRUE(
      shop.f.RunUntil([&] { return shop.f.LogCount("IAP:初始化失败 原因:UnknownApp") > 0; }));
  EXPECT_FALSE(IAPUtil::Instance(shop.f.engine()).IsInitialized());
  EXPECT_TRUE(shop.f.Calls("IAP.").empty());
}

TEST(IapTest, PurchaseFailsWhenTheServerCannotSignItsReceipt) {
  LocalGameServer server;
  Shop shop(server, R"({"purchaseSeconds": 0, "initializeSeconds": 0})");
  shop.Open();
  server.Stop();
  shop.Buy("coins_100");
  EXPECT_EQ(shop.Results(), (Strings{"IAP.Result(false,coins_100)"}));
  EXPECT_EQ(shop.f.LogCount("failureReason=StoreUnavailable"), 1);
  EXPECT_EQ(shop.store->unfinishedCount(), 0u);
}

// The game goes away after the store completed a purchase and before the game heard of it; the
// next run gets it at start and confirms it, and the run after that gets nothing.
TEST(IapTest, PurchaseLeftUnfinishedByACrashIsConfirmedAtTheNextStart) {
  LocalGameServer server;
  engine::testing::TempDir root;
  std::string transaction;
  {
    Shop shop(server, R"({"purchaseSeconds": 0, "initializeSeconds": 0})",
              engine::Platform::Android, root.path());
    shop.Open();
    shop.Buy("vip");
    ASSERT_TRUE(shop.f.RunUntil([&] { return shop.store->unfinishedCount() == 1; }, 0.1, 100));
    EXPECT_TRUE(shop.f.Calls("IAP.").empty());  // the engine ends before the delivery
    const auto kept = engine::sdk_files::ReadAll(shop.store->transactionsFile());
    ASSERT_TRUE(kept.has_value());
    transaction = nlohmann::json::parse(*kept).at(0).at("transactionId").get<std::string>();
  }
  {
    Shop shop(server, R"({"initializeSeconds": 0})", engine::Platform::Android, root.path());
    shop.Open();
    const Strings results = shop.Results();
    ASSERT_EQ(results.size(), 1u) << shop.f.LogText();
    const Success s = ParseSuccess(results[0]);
    EXPECT_EQ(s.product, "vip");
    EXPECT_EQ(s.transaction, transaction);
    EXPECT_EQ(Verify(server, s.receipt)["valid"], true);
    EXPECT_EQ(shop.store->unfinishedCount(), 0u);
  }
  {
    Shop shop(server, R"({"initializeSeconds": 0})", engine::Platform::Android, root.path());
    shop.Open();
    shop.f.Run(1.0);
    EXPECT_TRUE(shop.f.Calls("IAP.").empty());
  }
}

// On a desktop a pending purchase is not confirmed; once it has gone through, the next run
// receives it as a completed purchase.
TEST(IapTest, PendingPurchaseLeftOnTheDesktopArrivesAsCompletedNextRun) {
  LocalGameServer server;
  engine::testing::TempDir root;
  {
    Shop shop(server, R"({"purchaseSeconds": 0, "initializeSeconds": 0, "purchase": ["pending"]})",
              engine::Platform::DesktopPlayer, root.path());
    shop.Open();
    shop.Buy("coins_100");
    ASSERT_TRUE(shop.f.RunUntil([&] { return shop.f.LogCount("AlreadyPending") > 0; }));
    // A second try of the same product is blocked by the pending one.
    shop.Buy("coins_100");
    ASSERT_TRUE(shop.f.RunUntil([&] { return shop.f.LogCount("AlreadyPending") > 1; }));
    EXPECT_EQ(shop.store->unfinishedCount(), 1u);
  }
  Shop shop(server, R"({"initializeSeconds": 0})", engine::Platform::DesktopPlayer, root.path());
  shop.Open();
  const Strings results = shop.Results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(ParseSuccess(results[0]).product, "coins_100");
  EXPECT_EQ(shop.store->unfinishedCount(), 0u);
}

}  // namespace
