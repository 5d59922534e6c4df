-- The entry script of resource version 2, the demo resource update. It reaches the player through
-- a resource package unpacked over the data directory, which the scripts' search paths read
-- before the packaged content.

local News = require("News")

-- Loads the main screen's panel from the UI bundle (its sprite comes from the common bundle the
-- UI bundle depends on) and puts a live copy of it in the scene.
local function ShowMainPanel(host)
  local resources = host:GetComponent("ResourceManager")
  if resources == nil then
    print("Main.lua: no ResourceManager on " .. tostring(host) .. ", no main panel")
    return
  end
  print("Main.lua: bundle manifest loaded: " .. tostring(resources:IsManifestLoaded()))
  resources:LoadTemplate("main", {"MainPanel"}, function(objs)
    local template = objs and objs[1]
    if template == nil then
      print("Main.lua: MainPanel is missing from the ui/main bundle")
      return
    end
    local panel = SceneObject.Instantiate(template)
    print("Main.lua: MainPanel instantiated as " .. panel.name)
  end)
end

function MainFunc(host)
  print("Main.lua: resource version 2 running on " .. tostring(host))
  print("Main.lua: news: " .. News.headline)
  -- The shared timer service runs nothing until the game starts it, once.
  if Com and Com.Zq and Com.Zq.Utils and Com.Zq.Utils.TimerTools then
    Com.Zq.Utils.TimerTools.Instance:InitTimerTools()
  end
  -- A panel that cannot be loaded is reported and the table starts all the same.
  local shown, why = pcall(ShowMainPanel, host)
  if not shown then
    print("Main.lua: the main panel did not load: " .. tostring(why))
  end
  -- The coin-pusher table itself; the module may return its table or only set the global.
  local pusherTable = require("PusherTable")
  if type(pusherTable) ~= "table" then
    pusherTable = PusherTable
  end
  pusherTable.Start(host)
  -- The news carousel and the services demo of version 1 stay in the data directory (this
  -- update changes other files only); a module that cannot be loaded is reported and the game
  -- goes on without it.
  for _, name in ipairs({ "NewsList", "ServicesDemo" }) do
    local loaded, module = pcall(require, name)
    if loaded and type(module) == "table" and type(module.Start) == "function" then
      local started, failure = pcall(module.Start)
      if not started then print("Main.lua: " .. name .. " did not start: " .. tostring(failure)) end
    else
      print("Main.lua: no " .. name .. ": " .. tostring(module))
    end
  end
end

-- Called after every scene load, and once right after MainFunc for the scene already active.
function OnLevelWasLoaded(name)
  print("Main.lua: scene " .. tostring(name) .. " loaded")
end
