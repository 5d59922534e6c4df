-- The built-in game's entry script. The shell runs it once at the end of the startup and then
-- calls MainFunc with the host object of the managers. The game's own rules load from here.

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
  print("Main.lua: MainFunc started on " .. tostring(host))
  -- The shared timer service runs nothing until the game starts it (the ad bridge's reloads
  -- and the demo's purchase wait on it).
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
  -- The news carousel over the table, once the table is ready. Like the main panel, a news
  -- list that cannot be loaded is reported and the game goes on without it.
  local loaded, news = pcall(require, "NewsList")
  if loaded and type(news) ~= "table" then
    news = NewsList
  end
  if loaded and type(news) == "table" then
    news.Start()
  else
    print("Main.lua: no news list: " .. tostring(news))
  end
  -- Ads, a purchase and their analytics; a failure there is reported and the game goes on.
  local started, failure = pcall(function() require("ServicesDemo").Start() end)
  if not started then
    print("Main.lua: the services demo did not start: " .. tostring(failure))
  end
end

-- Called after every scene load, and once right after MainFunc for the scene already active.
function OnLevelWasLoaded(name)
  print("Main.lua: scene " .. tostring(name) .. " loaded")
end
