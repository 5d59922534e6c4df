/*
 * Supplies a Lua chunk as one string literal, and the returned view stays valid for the whole run
 * because a literal has static storage. The chunk first builds Event and three global instances of
 * it, then the value types. It publishes each value type twice: as a global for scripts, and in
 * the Lua registry under an "engine." key, where native code can find the same metatable. Both
 * names must keep pointing at one table, or values made on the two sides would have different
 * metatables and methods.
 */
#include <string_view>

namespace engine {

// The binding layer's own Lua code, run by LuaState::Start before the game's entry script:
// - the event objects the looper raises (FrameEvent, LateFrameEvent, FixedStepEvent) and the
//   Event class for scripts' own events;
// - the value types (Vector2, Vector3, Quaternion, Color, Rect): plain tables with a metatable,
//   which is also what values coming from the engine carry.
std::string_view BaseScripts() {
  // The chunk captures __ReportScriptError and the debug library in locals, so both must exist
  // before it runs. Add, Remove and Clear replace an event's list instead of editing it, so a
  // running Raise keeps walking the old one: if A in A, B, C adds D and removes C, D waits for the
  // next raise, while C's removed flag makes this one skip it. Remove drops only the first entry
  // matching both fn and obj. Vector3.zero, one and up, like Quaternion.identity, are functions
  // returning a new table, so changing one result cannot alter another. Normalized returns zero
  // for lengths below 1e-5.
  return R"lua(
local registry = debug.getregistry()
local report = __ReportScriptError
local traceback = debug.traceback

-- Event: listeners called in the order they were added, each with an optional self.
-- Adding or removing while the event runs takes effect from the next raise. A listener that
-- raises an error is reported with its traceback and stays (the script error log counts
-- repeats), so a failure on one frame does not stop it for good.
local Event = {}
Event.__index = Event

function Event.New(name)
  return setmetatable({ name = name or "event", list = {} }, Event)
end

local function copy(list)
  local out = {}
  for i = 1, #list do out[i] = list[i] end
  return out
end

function Event:Add(fn, obj)
  if type(fn) ~= "function" then
    error("Event:Add needs a function, got " .. type(fn), 2)
  end
  local list = copy(self.list)
  list[#list + 1] = { fn = fn, obj = obj }
  self.list = list
end

function Event:Remove(fn, obj)
  local list = self.list
  for i = 1, #list do
    local l = list[i]
    if l.fn == fn and l.obj == obj then
      local out = copy(list)
      table.remove(out, i)
      self.list = out
      l.removed = true
      return true
    end
  end
  return false
end

function Event:Count() return #self.list end

function Event:Clear()
  for _, l in ipairs(self.list) do l.removed = true end
  self.list = {}
end

local function handler(err)
  return traceback(tostring(err), 2)
end

function Event:Raise(...)
  local list = self.list
  for i = 1, #list do
    local l = list[i]
    if not l.removed then
      local ok, err
      if l.obj ~= nil then
        ok, err = xpcall(l.fn, handler, l.obj, ...)
      else
        ok, err = xpcall(l.fn, handler, ...)
      end
      if not ok then
        report(self.name .. " listener failed: " .. tostring(err))
      end
    end
  end
end

_G.Event = Event
_G.FrameEvent = Event.New("FrameEvent")
_G.LateFrameEvent = Event.New("LateFrameEvent")
_G.FixedStepEvent = Event.New("FixedStepEvent")

-- Value types.
local sqrt = math.sqrt

local Vector3 = {}
Vector3.__index = Vector3
local function v3(x, y, z) return setmetatable({ x = x or 0, y = y or 0, z = z or 0 }, Vector3) end
Vector3.New = v3
setmetatable(Vector3, { __call = function(_, x, y, z) return v3(x, y, z) end })
function Vector3.__add(a, b) return v3(a.x + b.x, a.y + b.y, a.z + b.z) end
function Vector3.__sub(a, b) return v3(a.x - b.x, a.y - b.y, a.z - b.z) end
function Vector3.__unm(a) return v3(-a.x, -a.y, -a.z) end
function Vector3.__mul(a, b)
  if type(a) == "number" then return v3(b.x * a, b.y * a, b.z * a) end
  return v3(a.x * b, a.y * b, a.z * b)
end
function Vector3.__div(a, d) return v3(a.x / d, a.y / d, a.z / d) end
function Vector3.__eq(a, b) return a.x == b.x and a.y == b.y and a.z == b.z end
function Vector3.__tostring(a) return string.format("(%.2f, %.2f, %.2f)", a.x, a.y, a.z) end
function Vector3:Magnitude() return sqrt(self.x * self.x + self.y * self.y + self.z * self.z) end
function Vector3:Normalized()
  local m = self:Magnitude()
  if m < 1e-5 then return v3(0, 0, 0) end
  return v3(self.x / m, self.y / m, self.z / m)
end
function Vector3.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z end
function Vector3.Distance(a, b) return (a - b):Magnitude() end
function Vector3.Lerp(a, b, t) return v3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t) end
function Vector3:Clone() return v3(self.x, self.y, self.z) end
Vector3.zero = function() return v3(0, 0, 0) end
Vector3.one = function() return v3(1, 1, 1) end
Vector3.up = function() return v3(0, 1, 0) end

local Vector2 = {}
Vector2.__index = Vector2
local function v2(x, y) return setmetatable({ x = x or 0, y = y or 0 }, Vector2) end
Vector2.New = v2
setmetatable(Vector2, { __call = function(_, x, y) return v2(x, y) end })
function Vector2.__add(a, b) return v2(a.x + b.x, a.y + b.y) end
function Vector2.__sub(a, b) return v2(a.x - b.x, a.y - b.y) end
function Vector2.__mul(a, b)
  if type(a) == "number" then return v2(b.x * a, b.y * a) end
  return v2(a.x * b, a.y * b)
end
function Vector2.__eq(a, b) return a.x == b.x and a.y == b.y end
function Vector2.__tostring(a) return string.format("(%.2f, %.2f)", a.x, a.y) end
function Vector2:Magnitude() return sqrt(self.x * self.x + self.y * self.y) end

local Quaternion = {}
Quaternion.__index = Quaternion
local function q(x, y, z, w) return setmetatable({ x = x or 0, y = y or 0, z = z or 0, w = w or 1 }, Quaternion) end
Quaternion.New = q
setmetatable(Quaternion, { __call = function(_, x, y, z, w) return q(x, y, z, w) end })
function Quaternion.__eq(a, b) return a.x == b.x and a.y == b.y and a.z == b.z and a.w == b.w end
function Quaternion.__tostring(a) return string.format("(%.3f, %.3f, %.3f, %.3f)", a.x, a.y, a.z, a.w) end
Quaternion.identity = function() return q(0, 0, 0, 1) end

local Color = {}
Color.__index = Color
local function c(r, g, b, a) return setmetatable({ r = r or 0, g = g or 0, b = b or 0, a = a or 1 }, Color) end
Color.New = c
setmetatable(Color, { __call = function(_, r, g, b, a) return c(r, g, b, a) end })
function Color.__eq(x, y) return x.r == y.r and x.g == y.g and x.b == y.b and x.a == y.a end
function Color.__tostring(x) return string.format("RGBA(%.3f, %.3f, %.3f, %.3f)", x.r, x.g, x.b, x.a) end

local Rect = {}
Rect.__index = Rect
local function rect(x, y, w, h) return setmetatable({ x = x or 0, y = y or 0, width = w or 0, height = h or 0 }, Rect) end
Rect.New = rect
setmetatable(Rect, { __call = function(_, x, y, w, h) return rect(x, y, w, h) end })

_G.Vector3, _G.Vector2, _G.Quaternion, _G.Color, _G.Rect = Vector3, Vector2, Quaternion, Color, Rect
registry["engine.Vector3"] = Vector3
registry["engine.Vector2"] = Vector2
registry["engine.Quaternion"] = Quaternion
registry["engine.Color"] = Color
registry["engine.Rect"] = Rect
)lua";
}

}  // namespace engine
