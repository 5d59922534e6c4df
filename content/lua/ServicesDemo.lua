-- The built-in game's use of the vendor services: it starts the ads, watches one rewarded ad
-- when the first one has loaded, buys a product once the store is up, and reports both to
-- analytics. On a desktop the stand-ins answer as the settings' services.* keys say; the local
-- game server signs the receipt and writes the analytics events to its file.

local ServicesDemo = {}

local shownOnce = false
local bought = false

local function Log(text)
  print("ServicesDemo: " .. text)
end

-- The ad bridge reports to the script module SDK.
SDK = SDK or {}

function SDK.OnAdVLoaded()
  Log("rewarded ad loaded")
  if not shownOnce then
    shownOnce = true
    SdkUtil.ShowAdV()
  end
end

function SDK.OnAdVShown()
  Log("rewarded ad on screen")
end

function SDK.OnAdVReceivedReward()
  Log("rewarded ad watched: 100 coins")
  CloudServicesHelper.TrackEvent_reward_video()
  CloudServicesHelper.TrackEvent("ad_reward", {coins = "100"})
end

function SDK.OnAdVClosed()
  Log("rewarded ad closed")
end

function SDK.OnAdVFaildToShow()
  Log("rewarded ad failed to show")
end

function SDK.OnAdILoaded() end
function SDK.OnAdIShown() end
function SDK.OnAdIDismiss() end
function SDK.OnAdVClick() end
function SDK.OnBannerLoad() end
function SDK.OnBannerFailed() end
function SDK.OnAdBannerClick() end

-- How long the purchase notice stays on screen, in seconds of game time.
local NOTICE_SECONDS = 20

-- A notice at the bottom of the screen that the purchase went through: the player sees what the
-- store's answer did.
local function ShowPurchaseNotice(productId)
  local canvasObject = SceneObject.New("PurchaseCanvas", nil)
  canvasObject:AddComponent("RectTransform")
  local canvas = canvasObject:AddComponent("Canvas")
  canvas.sortingOrder = 20
  local panel = SceneObject.New("Notice", canvasObject.transform)
  local rect = panel:AddComponent("RectTransform")
  rect.anchorMin = { x = 0.5, y = 0 }
  rect.anchorMax = { x = 0.5, y = 0 }
  rect.anchoredPosition = { x = 0, y = 260 }
  rect.sizeDelta = { x = 900, y = 140 }
  local back = panel:AddComponent("Image")
  back.color = { r = 0.05, g = 0.35, b = 0.15, a = 0.9 }
  back.raycastTarget = false
  local label = SceneObject.New("Text", panel.transform)
  local labelRect = label:AddComponent("RectTransform")
  labelRect.sizeDelta = { x = 860, y = 120 }
  local text = label:AddComponent("Text")
  text.text = "购买成功 Purchased: " .. tostring(productId)
  text.fontSize = 48
  text.alignment = 4  -- centred
  text.raycastTarget = false
  Com.Zq.Utils.TimerTools.Instance:AddAction(function()
    SceneObject.Destroy(canvasObject)
  end, NOTICE_SECONDS, false, "PurchaseNotice", false, nil)
end

local function OnPurchase(ok, productId, transactionId, receipt, currency)
  if ok then
    -- The receipt is kept for the game server; it is not printed.
    Log("bought " .. tostring(productId) .. " in " .. tostring(currency))
    ShowPurchaseNotice(productId)
    SdkUtil.Revenue("iap_buy", "1", "0.99", currency or "USD")
    CloudServicesHelper.SetUserProperty("payer", "1")
  else
    Log("purchase of " .. tostring(productId) .. " did not complete")
  end
end

local function BuyWhenReady()
  local timers = Com.Zq.Utils.TimerTools.Instance
  local tries = 0
  local handle
  handle = timers:AddAction(function()
    tries = tries + 1
    if bought or tries > 30 then
      timers:RemoveAction(handle)
      return
    end
    bought = true
    timers:RemoveAction(handle)
    IAPUtil.Instance:BuyProductId("coins_100", "demo")
  end, 1.0, true, "buy", false, nil)
end

function ServicesDemo.Start()
  SdkUtil.InitAdsSetUID("demo-player")
  local iap = IAPUtil.Instance
  iap:RegisterProducts({coins_100 = "Consumable", no_ads = "NonConsumable"})
  iap:RegisterCallback(OnPurchase)
  iap:InitializePurchasing()
  BuyWhenReady()
  CloudServicesHelper.TrackEvent("demo_start", nil)
end

return ServicesDemo
