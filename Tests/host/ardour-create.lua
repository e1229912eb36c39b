-- Creates a session with the dummy backend, adds the plug-in to a track, checks the
-- parameter names, sets one and saves. Any failed check raises an error.
local dir = os.getenv("SESSION_DIR")
AudioEngine:set_backend("None (Dummy)", "", "")
local session = create_session(dir, "vellacor", 48000)
assert(session, "could not create the session")

local tracks = session:new_audio_track(2, 2, nil, 1, "Unit", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
local plugin = ARDOUR.LuaAPI.new_plugin(session, "Vellacor", ARDOUR.PluginType.VST3, "")
assert(not plugin:isnil(), "Vellacor not found among the VST3 plug-ins")
assert(tracks:front():add_processor_by_index(plugin, 0, nil, true) == 0, "could not add the plug-in")

local expected = { "LowBoost", "Low Freq", "High Freq", "High Boost", "Output",
                   "Threshhold", "Attack", "Release", "Ratio" }
local instance = plugin:to_insert():plugin(0)
for i, name in ipairs(expected) do
  local label = instance:parameter_label(i - 1)
  print("parameter", i - 1, label)
  assert(label == name, "parameter " .. (i - 1) .. " is '" .. label .. "', expected '" .. name .. "'")
end

-- Every knob away from zero: a state with six or more knobs at zero is ignored on restore.
for i = 0, 8 do
  assert(ARDOUR.LuaAPI.set_processor_param(plugin, i, 0.1 + 0.08 * i), "could not set parameter " .. i)
end
session:save_state("", false, false, false, false, false)
close_session()
print("CREATED")
