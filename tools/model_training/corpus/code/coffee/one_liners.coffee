add = (a, b) -> a + b

$('.menu').on 'click', -> $(this).toggleClass 'open'

class Animal
  constructor: (@name) ->

alert "Welcome, #{user.name}" if user?

numbers = (n * 2 for n in [1..10])

module.exports = (robot) ->
  robot.hear /hello/i, (res) -> res.send 'hi'

fs = require 'fs'

unless options.quiet then console.log 'done'

greet = (name = 'world') => "Hello #{name}"
