-- Loads the saved session again and reads back the parameters the first script set.
local dir = os.getenv("SESSION_DIR")
AudioEngine:set_backend("None (Dummy)", "", "")
local session = load_session(dir, "vellacor")
assert(session, "could not load the session")

local track = session:route_by_name("Unit")
assert(not track:isnil(), "track missing after reload")
local plugin = track:nth_plugin(0)
assert(not plugin:isnil(), "plug-in missing after reload")
for i = 0, 8 do
  local value = ARDOUR.LuaAPI.get_processor_param(plugin, i)
  print("parameter", i, "after reload", value)
  assert(math.abs(value - (0.1 + 0.08 * i)) < 0.001, "parameter " .. i .. " did not survive the reload")
end
close_session()
print("RELOADED")
