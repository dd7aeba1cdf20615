local Player = {}
Player.__index = Player

function Player.new(name, x, y)
  local self = setmetatable({}, Player)
  self.name = name
  self.x = x or 0
  self.y = y or 0
  self.health = 100
  self.inventory = {}
  return self
end

function Player:move(dx, dy)
  self.x = self.x + dx
  self.y = self.y + dy
end

function Player:take(item)
  table.insert(self.inventory, item)
  print(string.format("%s picked up %s", self.name, item))
end

function Player:isAlive()
  return self.health > 0
end

local function clamp(value, low, high)
  if value < low then return low end
  if value > high then return high end
  return value
end

local players = {}
for i = 1, 3 do
  players[#players + 1] = Player.new("player" .. i, i * 10, 0)
end

for index, player in ipairs(players) do
  player:move(1, -1)
  player.health = clamp(player.health - index * 40, 0, 100)
  if not player:isAlive() then
    print(player.name .. " is down")
  end
end

local config = { width = 800, height = 600, title = "Game" }
for key, value in pairs(config) do
  print(key, value)
end

return Player
