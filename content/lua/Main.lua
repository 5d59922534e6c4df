-- The built-in game's entry script. The shell runs it once at the end of the startup and then
-- calls MainFunc with the host object of the managers. The game's own rules load from here.

function MainFunc(host)
  print("Main.lua: MainFunc started on " .. tostring(host))
end

-- Called after every scene load, and once right after MainFunc for the scene already active.
function OnLevelWasLoaded(name)
  print("Main.lua: scene " .. tostring(name) .. " loaded")
end
