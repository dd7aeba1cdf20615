express = require 'express'
{ readFile } = require 'fs'

app = express()

class Counter
  constructor: (@name, @count = 0) ->

  increment: (by = 1) =>
    @count += by
    this

  toString: -> "#{@name}: #{@count}"

counters = {}

app.get '/count/:name', (req, res) ->
  name = req.params.name
  counters[name] ?= new Counter name
  counters[name].increment()
  res.json name: name, count: counters[name].count

square = (x) -> x * x
cubes = (square(n) * n for n in [1..5] when n isnt 3)

readFile 'config.json', 'utf8', (err, data) ->
  if err?
    console.error "could not read config: #{err.message}"
    return
  config = JSON.parse data
  port = config.port or 3000
  app.listen port, -> console.log "listening on #{port}"

unless counters.length
  console.log 'no counters yet'

switch process.env.NODE_ENV
  when 'production' then console.log 'prod'
  when 'test', 'ci' then console.log 'test'
  else console.log 'dev'

module.exports = { Counter, square, cubes }
