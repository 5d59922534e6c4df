-- The news carousel across the top of the table screen: a few headlines, one cell each, that
-- the player flicks sideways or that move on by themselves every few seconds.
--
-- Main.lua calls NewsList.Start() after the table's start. Once the table is ready the strip
-- is built: a canvas over the table, and on it an AutoScrollWindow whose cells are the
-- headlines. The carousel reports every change of the headline in view to OnIndexChangeLua,
-- which keeps it in NewsList.index and prints it. The strip covers the top of the screen only,
-- above the table, so taps on the table still reach it.

local NEWS = {
  "Coin rain every hour on the hour",
  "Slot spins pay double tonight",
  "The golden pusher is back",
  "Catch 100 coins for a bonus spin",
}
local STRIP_WIDTH = 1000
local STRIP_HEIGHT = 160
local GAP = 20
local LOOP_SECONDS = 4

NewsList = NewsList or {}
local N = NewsList

N.index = 0     -- the headline in view (0 is the first)
N.changes = 0   -- how often it changed
N.window = nil  -- the AutoScrollWindow, once built

local function Headline(i)
  return NEWS[(i % #NEWS) + 1]
end

local function MakeCell(i, parent)
  local cell = SceneObject.New("News" .. i, nil)
  local rect = cell:AddComponent("RectTransform")
  rect.sizeDelta = { x = STRIP_WIDTH, y = STRIP_HEIGHT }
  local back = cell:AddComponent("Image")
  back.color = { r = 0.1, g = 0.1, b = 0.25 + 0.1 * i, a = 0.85 }
  local label = SceneObject.New("Headline", cell.transform)
  local labelRect = label:AddComponent("RectTransform")
  labelRect.sizeDelta = { x = STRIP_WIDTH - 40, y = STRIP_HEIGHT - 20 }
  local text = label:AddComponent("Text")
  text.text = Headline(i - 1)
  text.fontSize = 48
  text.alignment = 3  -- middle left: the headline sits on the strip's centre line
  text.raycastTarget = false
  parent:AddChild(rect)
end

local function Build()
  local canvasObject = SceneObject.New("NewsCanvas", nil)
  canvasObject:AddComponent("RectTransform")
  local canvas = canvasObject:AddComponent("Canvas")
  canvas.sortingOrder = 10

  local strip = SceneObject.New("News", canvasObject.transform)
  local rect = strip:AddComponent("RectTransform")
  -- Pinned to the top edge, centred, whatever the screen's size. The carousel lays its cells
  -- out from its own origin, the strip's centre (the pivot).
  rect.anchorMin = { x = 0.5, y = 1 }
  rect.anchorMax = { x = 0.5, y = 1 }
  rect.pivot = { x = 0.5, y = 0.5 }
  rect.anchoredPosition = { x = 0, y = -STRIP_HEIGHT / 2 }
  rect.sizeDelta = { x = STRIP_WIDTH, y = STRIP_HEIGHT }
  local window = strip:AddComponent("AutoScrollWindow")
  window.MoveAxis = Axis.Horizontal
  window.CellSize = { x = STRIP_WIDTH, y = STRIP_HEIGHT }
  window.Spacing = { x = GAP, y = 0 }
  window.AutoLoop = true
  window.LoopSpace = LOOP_SECONDS
  window.OnIndexChangeLua = function(index)
    N.index = index
    N.changes = N.changes + 1
    print("NewsList: headline " .. index .. ": " .. Headline(index))
  end
  for i = 1, #NEWS do MakeCell(i, window) end
  window:resizeChildren()
  N.window = window
  print("NewsList: " .. window.CellCount .. " headlines, first: " .. Headline(0))
end

function N.Update()
  if N.window ~= nil or not (PusherTable and PusherTable.ready) then return end
  local ok, why = pcall(Build)
  if not ok then
    print("NewsList: the news strip could not be built: " .. tostring(why))
    N.window = false  -- not again every frame
  end
end

function N.Start()
  if N.started then return end
  N.started = true
  FrameEvent:Add(N.Update)
end

return NewsList
