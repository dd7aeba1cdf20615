local M = {}

function M.split(text, sep)
  local parts = {}
  for piece in string.gmatch(text, "([^" .. sep .. "]+)") do
    parts[#parts + 1] = piece
  end
  return parts
end

function M.map(list, fn)
  local out = {}
  for i, v in ipairs(list) do
    out[i] = fn(v)
  end
  return out
end

function M.memoize(fn)
  local cache = {}
  return function(n)
    local hit = cache[n]
    if hit == nil then
      hit = fn(n)
      cache[n] = hit
    end
    return hit
  end
end

local co = coroutine.create(function(a, b)
  local c = coroutine.yield(a + b)
  return c * 2
end)
local ok, sum = coroutine.resume(co, 1, 2)
print(ok, sum, coroutine.status(co))

local ok2, err = pcall(function() error("boom") end)
if not ok2 then print("caught: " .. tostring(err)) end

while true do
  local line = io.read("*l")
  if line == nil or line == "" then break end
  print(#line)
end

return M
