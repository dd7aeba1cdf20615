print(total)

print("Total: " .. total)

local names = {"ada", "grace"}

local user = { name = "Ada", age = 36 }

for _, name in ipairs(names) do
  print(name)
end

for k, v in pairs(user) do print(k, v) end

local function add(a, b)
  return a + b
end

local json = require("json")

if not ok then return nil end

table.insert(items, item)

print(#items)

local M = {}
return M

function love.draw()

string.format("%d items", n)

local s = tostring(value)

while i <= 10 do i = i + 1 end

vim.opt.number = true

local ok, err = pcall(run)

setmetatable(obj, { __index = Base })

print(string.rep("-", 20))

local x = x or 0
