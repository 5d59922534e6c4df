-- The pusher table's game rules: what a tap, a landing, a catch and a lost coin mean.
--
-- Main.lua calls PusherTable.Start(host) at the end of MainFunc. A second later the table scene
-- ("SceneTable") is brought in, unless it is already loaded; once its objects are live, the
-- table is filled with a first heap of coins and the pusher bar starts. From then on the table's
-- components report to the global functions below:
--   CoinTouch(hit)          a press on a touch area: a coin is dropped above hit.point
--   DropCoinHit(coin)       a dropped coin landed on the machine or a touch area
--   RollSlots()             a coin fell into the centre slot: one more slot spin is queued
--   CoinCatch(coin)         a coin fell into a catch zone: it is paid and removed
--   SlotMachineTurns(roll, coin) / PlaySlotsEffect(result)   a queued spin starts / ends
--   CatchGarbage(coin)      a coin fell into a garbage zone: it is lost and removed
-- and to CoinGame.ChangePusherMoveSpeed / ResetPusherMoveSpeed (the bar slows down near the
-- front of its stroke and speeds up again when it turns) and FeatureManager.SetPusherParEffVisable.
--
-- PusherTable.Summary() answers the counts: coins dropped by taps, caught, and destroyed (every
-- coin of the table that is gone, whether a zone's rule removed it or it fell into the kill
-- volume).

local TABLE_SCENE = "SceneTable"
local COIN_ITEM = "Com.Zq.Pushfield.CoinItem"
local CATCHER = "Com.Zq.Pushfield.CoinCatcher"
-- The first heap: rows of coins in front of the pusher bar, between these z, across these x.
local HEAP_ROWS = { -12.6, -12.0, -11.4, -10.8, -10.2, -9.6 }
local HEAP_X = { -2.0, -1.2, -0.4, 0.4, 1.2, 2.0 }
local HEAP_LAYERS = 2
-- The bar's speed near the front of its stroke, as a share of its normal speed.
local SLOW_SHARE = 0.5
-- How often the table looks for coins that left it without a zone's report, in seconds.
local SWEEP_INTERVAL = 0.5
-- How long after Start the table scene is brought in: the loading screen's bar takes 0.5 s to
-- rise to 100% once the startup is done, and the table scene replaces the loading scene.
local LOAD_DELAY = 1.0

PusherTable = PusherTable or {}
local T = PusherTable

T.dropped = 0      -- coins dropped by taps
T.landed = 0       -- dropped coins that reached the table
T.caught = 0       -- coins in catch zones
T.garbage = 0      -- coins in garbage zones
T.destroyed = 0    -- coins of the table that are gone
T.spins = 0        -- slot spins started
T.effects = 0      -- slot spins finished
T.effectOffs = 0   -- extension effects switched off
T.ready = false

local coins = {}   -- live coins of the table: instance id -> scene object
local editor = nil -- the table's configuration record
local speed = 2.0
local lastDrop = -1000
local nextSweep = 0
local loadAt = nil  -- game time at which the table scene is to be brought in

local function Forget(go)
  local id = go.instanceId
  if coins[id] ~= nil then
    coins[id] = nil
    T.destroyed = T.destroyed + 1
  end
end

-- A copy of a coin kind, live at `position`; its CoinItem.
local function MakeCoin(kind, position, onPlatform)
  local go = SceneObject.Instantiate(kind.sceneObject, nil)
  go.transform.position = position
  go:SetActive(true)
  local coin = go:GetComponent(COIN_ITEM)
  coin.onPlatform = onPlatform
  coin.Go = go
  coin.IdentityId = tostring(go.instanceId)
  coins[go.instanceId] = go
  return coin
end

local function Kinds()
  local kinds = editor.Coins
  if #kinds == 0 then error("the table has no coin kinds") end
  return kinds
end

local function FillTable()
  local kinds = Kinds()
  local n = 0
  for layer = 1, HEAP_LAYERS do
    for _, z in ipairs(HEAP_ROWS) do
      for _, x in ipairs(HEAP_X) do
        n = n + 1
        local dx = (layer % 2 == 0) and 0.3 or 0
        MakeCoin(kinds[1], Vector3(x + dx, 0.1 + 0.15 * layer, z + dx), true)
      end
    end
  end
  return n
end

local function Setup()
  local tools = SceneObject.Find("PushfieldTools")
  editor = tools:GetComponent("PushfieldEditorData")
  speed = editor.PusherMoveSpeed
  local heap = FillTable()
  PusherMove.InitData(speed)
  PusherMove.SetIsMove(true)
  T.ready = true
  print(string.format("PusherTable: table ready, %d coins on it, pusher at speed %.2f", heap, speed))
end

-- Coins that are gone without a report (the kill volume) leave the live list.
local function Sweep()
  for id, go in pairs(coins) do
    local ok = pcall(function() return go.activeSelf end)
    if not ok then
      coins[id] = nil
      T.destroyed = T.destroyed + 1
    end
  end
end

-- The counts on the table's canvas: coins dropped by taps, caught, and live on the table.
local function ShowCounts()
  local labels = {
    { "CountsCanvas/txt_dropped", "投币 ", T.dropped },
    { "CountsCanvas/txt_caught", "得币 ", T.caught },
    { "CountsCanvas/txt_coins", "台面 ", T.LiveCoins() },
  }
  for _, label in ipairs(labels) do
    local go = SceneObject.Find(label[1])
    if go ~= nil then go:GetComponent("Text").text = label[2] .. tostring(label[3]) end
  end
end

function T.Update()
  if loadAt ~= nil and Time.time >= loadAt then
    loadAt = nil
    local loader = SceneObject.New("TableLoader", nil):AddComponent("SceneLoader")
    loader.sceneName = TABLE_SCENE
  end
  if not T.ready then
    if SceneObject.Find("PushBar") ~= nil and SceneObject.Find("PushfieldTools") ~= nil then
      Setup()
    end
    return
  end
  if Time.time >= nextSweep then
    nextSweep = Time.time + SWEEP_INTERVAL
    Sweep()
    ShowCounts()
  end
end

function T.Start(host)
  T.host = host
  if T.started then return end  -- one table per game
  T.started = true
  if SceneObject.Find("PushBar") == nil then
    loadAt = Time.time + LOAD_DELAY
  end
  FrameEvent:Add(T.Update)
end

function T.Summary()
  return T.dropped, T.caught, T.destroyed
end

function T.LiveCoins()
  local n = 0
  for _ in pairs(coins) do n = n + 1 end
  return n
end

-- The table's components report here.

function CoinTouch(hit)
  if not T.ready then return end
  local interval = editor.ThrowCoinIntervalTime
  if Time.time - lastDrop < interval then return end
  lastDrop = Time.time
  local kinds = Kinds()
  local kind = kinds[(T.dropped % #kinds) + 1]
  local point = hit.point
  MakeCoin(kind, Vector3(point.x, editor.TouchClickArea1BirthPositionY, point.z), false)
  T.dropped = T.dropped + 1
end

function DropCoinHit(coin)
  coin.onPlatform = true
  T.landed = T.landed + 1
end

function RollSlots()
  local zone = SceneObject.Find("ShouJiCaoCatcher")
  if zone ~= nil then zone:GetComponent(CATCHER):AddSlotsCount() end
end

function CoinCatch(coin)
  T.caught = T.caught + 1
  local go = coin.sceneObject
  Forget(go)
  SceneObject.Destroy(go)
end

function CatchGarbage(coin)
  T.garbage = T.garbage + 1
  local go = coin.sceneObject
  Forget(go)
  SceneObject.Destroy(go)
end

function SlotMachineTurns(roll, coin)
  T.spins = T.spins + 1
  local faces = { "7", "BAR", "Cherry" }
  local a = faces[(T.spins % 3) + 1]
  local b = faces[((T.spins + 1) % 3) + 1]
  return a .. "-" .. b .. "-" .. a
end

function PlaySlotsEffect(result)
  T.effects = T.effects + 1
  print("PusherTable: slot spin " .. T.effects .. " shows " .. tostring(result))
end

CoinGame = CoinGame or {}

function CoinGame.ChangePusherMoveSpeed()
  PusherMove.SetSpeed(speed * SLOW_SHARE)
end

function CoinGame.ResetPusherMoveSpeed()
  PusherMove.SetSpeed(speed)
end

function CoinGame.RandomPusherMoveSpeed()
  PusherMove.SetSpeed(speed)
end

FeatureManager = FeatureManager or {}

function FeatureManager.SetPusherParEffVisable()
  T.effectOffs = T.effectOffs + 1
end

return PusherTable
