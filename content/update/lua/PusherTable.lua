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
--   SlotMachineTurns(roll, coin) / PlaySlotsEffect(result)   a queued spin starts / ends: the
--                           slot reels ("Slots") spin to three symbols, and when the spin ends a
--                           scratch card comes up
--   ScratchCardCtrl.CostTicket() / ScratchCardCtrl.ScratchCardProgress(name)   the card is
--                           scratched past its ticket mark / far enough to count as scratched;
--                           a moment later it goes away and the reels go back to idling
--   CatchGarbage(coin)      a coin fell into a garbage zone: it is lost and removed
-- While nothing is won the reels idle (Slots.StartRoll). Between its start and its end a spin
-- holds the reels on its result.
-- and to CoinGame.ChangePusherMoveSpeed / ResetPusherMoveSpeed (the bar slows down near the
-- front of its stroke and speeds up again when it turns) and FeatureManager.SetPusherParEffVisable.
--
-- PusherTable.Summary() answers the counts: coins dropped by taps, caught, and destroyed (every
-- coin of the table that is gone, whether a zone's rule removed it or it fell into the kill
-- volume).
--
-- Sound: once the table is ready, the game mixer of the common bundle is loaded through the
-- SoundManager and the table's theme (music bundle) plays through its "BGM" group; every coin a
-- tap drops plays "coin_drop" and every coin a catch zone takes plays "coin_catch", both through
-- the "SFX" group. T.sounds counts the effects asked for. The music's start and each catch are
-- printed with the real time since the start, so that a recording of the output can be matched
-- with the catches.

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

T.dropped = T.dropped or 0  -- coins dropped by taps
T.landed = T.landed or 0  -- dropped coins that reached the table
T.caught = T.caught or 0  -- coins in catch zones
T.garbage = T.garbage or 0  -- coins in garbage zones
T.destroyed = T.destroyed or 0  -- coins of the table that are gone
T.spins = T.spins or 0  -- slot spins started
T.effects = T.effects or 0  -- slot spins finished
T.effectOffs = T.effectOffs or 0  -- extension effects switched off
T.cards = T.cards or 0  -- scratch cards brought up
T.tickets = T.tickets or 0  -- scratch-card tickets charged
T.scratched = T.scratched or 0  -- scratch cards scratched far enough
T.sounds = T.sounds or 0  -- sound effects asked for
T.ready = T.ready or false

-- The table's run-time state, kept in the module's table so that a reload of this file (a
-- desktop editor run with --watch) goes on with the same coins, timers and widgets.
local S = T.state or {
  coins = {},      -- live coins of the table: instance id -> scene object
  editor = nil,    -- the table's configuration record
  speed = 2.0,
  lastDrop = -1000,
  nextSweep = 0,
  loadAt = nil,    -- game time at which the table scene is to be brought in
  slots = nil,     -- the slot display
  card = nil,      -- the scratch card's widget (PushfieldScratchCard)
  cardPanel = nil,
  sound = nil,     -- the SoundManager, once the table is ready
}
T.state = S
-- The reels' symbols: texture offsets in sixteenths of a turn.
local SYMBOLS = { 0.0, 0.25, 0.5, 0.75 }
-- How long a scratched card stays up, in seconds.
local CARD_LINGER = 1.5

local function StartSound()
  S.sound = T.host and T.host:GetComponent("SoundManager")
  if S.sound == nil then
    print("PusherTable: no SoundManager on the host, the table is silent")
    return
  end
  S.sound:InitAudioMixer("common", {"GameMixer"}, function()
    S.sound:PlayBackSound("music", "table_theme", "BGM")
    print(string.format("PusherTable: music started through the game mixer at %.2f s",
                        Time.realtimeSinceStartup))
  end)
end

-- An effect at a coin's place; nothing when the table has no sound.
local function Effect(name, position)
  if S.sound == nil then return end
  T.sounds = T.sounds + 1
  S.sound:PlaySound("common", name, "SFX", position)
end

local function Forget(go)
  local id = go.instanceId
  if S.coins[id] ~= nil then
    S.coins[id] = nil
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
  S.coins[go.instanceId] = go
  return coin
end

local function Kinds()
  local kinds = S.editor.Coins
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

local function Idle()
  if S.slots ~= nil then S.slots:StartRoll() end
end

-- The reels show the symbol strip of the common bundle, one symbol at a time: the spins move
-- its texture offset a quarter turn a symbol.
local function DressReels(slotsObject)
  local resources = T.host and T.host:GetComponent("ResourceManager")
  if resources == nil or slotsObject == nil then return end
  resources:LoadSprite("common", {"reels"}, function(sprites)
    local strip = sprites and sprites[1]
    if strip == nil then
      print("PusherTable: no reel symbols in the common bundle, the reels stay blank")
      return
    end
    for i = 0, 2 do
      local reel = slotsObject.transform:Find("Reel" .. i)
      local renderer = reel and reel.sceneObject:GetComponent("SpriteRenderer")
      if renderer ~= nil then renderer.sprite = strip end
    end
  end)
end

-- The card's linger runs on the shared timer service, which Main.lua starts once: starting it
-- again here would drop the timers others keep (the purchase wait, the ads' back-off), and a
-- handle they hold could then name one of this module's timers.
local function SetupBonus()
  local slotsObject = SceneObject.Find("Slots")
  S.slots = slotsObject and slotsObject:GetComponent("Slots")
  DressReels(slotsObject)
  Idle()
  local canvas = SceneObject.Find("ScratchCanvas")
  S.cardPanel = canvas and canvas.transform:Find("ScratchCardPanel")
  if S.cardPanel ~= nil then
    S.cardPanel = S.cardPanel.sceneObject
    S.card = S.cardPanel.transform:Find("Cover").sceneObject:GetComponent("PushfieldScratchCard")
  end
end

local function Setup()
  local tools = SceneObject.Find("PushfieldTools")
  S.editor = tools:GetComponent("PushfieldEditorData")
  S.speed = S.editor.PusherMoveSpeed
  local heap = FillTable()
  PusherMove.InitData(S.speed)
  PusherMove.SetIsMove(true)
  SetupBonus()
  T.ready = true
  StartSound()
  print(string.format("PusherTable: table ready, %d coins on it, pusher at speed %.2f", heap, S.speed))
end

-- Coins that are gone without a report (the kill volume) leave the live list.
local function Sweep()
  for id, go in pairs(S.coins) do
    local ok = pcall(function() return go.activeSelf end)
    if not ok then
      S.coins[id] = nil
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
  if S.loadAt ~= nil and Time.time >= S.loadAt then
    S.loadAt = nil
    local loader = SceneObject.New("TableLoader", nil):AddComponent("SceneLoader")
    loader.sceneName = TABLE_SCENE
  end
  if not T.ready then
    if SceneObject.Find("PushBar") ~= nil and SceneObject.Find("PushfieldTools") ~= nil then
      Setup()
    end
    return
  end
  if Time.time >= S.nextSweep then
    S.nextSweep = Time.time + SWEEP_INTERVAL
    Sweep()
    ShowCounts()
  end
end

function T.Start(host)
  T.host = host
  if T.started then return end  -- one table per game
  T.started = true
  if SceneObject.Find("PushBar") == nil then
    S.loadAt = Time.time + LOAD_DELAY
  end
  -- Through the table, so that after a reload the new T.Update is the one that runs.
  FrameEvent:Add(function() T.Update() end)
end

function T.Summary()
  return T.dropped, T.caught, T.destroyed
end

function T.LiveCoins()
  local n = 0
  for _ in pairs(S.coins) do n = n + 1 end
  return n
end

-- The table's components report here.

function CoinTouch(hit)
  if not T.ready then return end
  local interval = S.editor.ThrowCoinIntervalTime
  if Time.time - S.lastDrop < interval then return end
  S.lastDrop = Time.time
  local kinds = Kinds()
  local kind = kinds[(T.dropped % #kinds) + 1]
  local point = hit.point
  local position = Vector3(point.x, S.editor.TouchClickArea1BirthPositionY, point.z)
  MakeCoin(kind, position, false)
  T.dropped = T.dropped + 1
  Effect("coin_drop", position)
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
  Effect("coin_catch", go.transform.position)
  print(string.format("PusherTable: coin caught at %.2f s", Time.realtimeSinceStartup))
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
  local ia = (T.spins % 3) + 1
  local ib = ((T.spins + 1) % 3) + 1
  if roll ~= nil then
    -- The reels stop left to right within two seconds, before the spin ends.
    roll:StopRoll()
    roll.BaseTime = 1.0
    roll.IntervalTime = 0.5
    roll:Roll(SYMBOLS[ia], SYMBOLS[ib], SYMBOLS[ia])
  end
  return faces[ia] .. "-" .. faces[ib] .. "-" .. faces[ia]
end

-- Brings the scratch card up, covered again, unless one is up already.
function T.ShowScratchCard()
  if S.card == nil or S.cardPanel.activeSelf then return false end
  S.cardPanel:SetActive(true)
  S.card:Reset()
  S.card.isCostTicket = false
  S.card.isComplete = false
  S.card:CanScratch(true)
  T.cards = T.cards + 1
  print("PusherTable: scratch card " .. T.cards .. " is up")
  return true
end

function PlaySlotsEffect(result)
  T.effects = T.effects + 1
  print("PusherTable: slot spin " .. T.effects .. " shows " .. tostring(result))
  if not T.ShowScratchCard() then Idle() end
end

ScratchCardCtrl = ScratchCardCtrl or {}

function ScratchCardCtrl.CostTicket()
  T.tickets = T.tickets + 1
  print("PusherTable: scratch card ticket " .. T.tickets .. " charged")
end

function ScratchCardCtrl.ScratchCardProgress(name)
  T.scratched = T.scratched + 1
  print("PusherTable: scratch card " .. tostring(name) .. " scratched")
  S.card:CanScratch(false)
  Com.Zq.Utils.TimerTools.Instance:AddAction(function()
    S.cardPanel:SetActive(false)
    Idle()
  end, CARD_LINGER, false, "ScratchCard", false, nil)
end

CoinGame = CoinGame or {}

function CoinGame.ChangePusherMoveSpeed()
  PusherMove.SetSpeed(S.speed * SLOW_SHARE)
end

function CoinGame.ResetPusherMoveSpeed()
  PusherMove.SetSpeed(S.speed)
end

function CoinGame.RandomPusherMoveSpeed()
  PusherMove.SetSpeed(S.speed)
end

FeatureManager = FeatureManager or {}

function FeatureManager.SetPusherParEffVisable()
  T.effectOffs = T.effectOffs + 1
end

return PusherTable
