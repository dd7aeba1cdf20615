-- Read a simple key=value config file
local function trim(s)
  return (s:gsub("^%s+", ""):gsub("%s+$", ""))
end

local function load_config(path)
  local config = {}
  local file, err = io.open(path, "r")
  if not file then
    return nil, err
  end
  for line in file:lines() do
    if not line:match("^%s*#") and line:find("=") then
      local key, value = line:match("^([^=]+)=(.*)$")
      config[trim(key)] = tonumber(value) or trim(value)
    end
  end
  file:close()
  return config
end

local config, err = load_config(arg[1] or "app.conf")
if config == nil then
  print("error: " .. err)
  os.exit(1)
end

local keys = {}
for k in pairs(config) do keys[#keys + 1] = k end
table.sort(keys)
for i, k in ipairs(keys) do
  print(i, k, config[k])
end

local Stack = {}
Stack.__index = Stack
function Stack.new() return setmetatable({ n = 0 }, Stack) end
function Stack:push(v) self.n = self.n + 1; self[self.n] = v end
local s = Stack.new()
s:push(42)
print(s[1], s.n ~= 0)
