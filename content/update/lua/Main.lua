-- The entry script of resource version 2, the demo resource update. It reaches the player through
-- a resource package unpacked over the data directory, which the scripts' search paths read
-- before the packaged content.

local News = require("News")

function MainFunc(host)
  print("Main.lua: resource version 2 running on " .. tostring(host))
  print("Main.lua: news: " .. News.headline)
end

-- Called after every scene load, and once right after MainFunc for the scene already active.
function OnLevelWasLoaded(name)
  print("Main.lua: scene " .. tostring(name) .. " loaded")
end
