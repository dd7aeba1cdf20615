console.log items.length

alert "Done"

greet = (name) -> "Hello, #{name}"

add = (a, b) -> a + b

names = ['ada', 'grace']

user = name: 'Ada', age: 36

for name in names
  console.log name

console.log "Total: #{total}"

class Animal
  constructor: (@name) ->

square = (x) => x * x

if user? then greet user.name

doubled = (x * 2 for x in values)

$ ->
  $('.menu').hide()

module.exports = (robot) ->

robot.respond /hello/i, (res) ->
  res.reply "hi"

return unless ready

total = items.reduce ((sum, x) -> sum + x), 0

{readFile} = require 'fs'

setTimeout (-> save()), 500

until done
  step()

items.forEach (item) -> console.log item

@count ?= 0
