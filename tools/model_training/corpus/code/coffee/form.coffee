$ = require 'jquery'

validators =
  email: (v) -> /^[^@\s]+@[^@\s]+$/.test v
  required: (v) -> v? and v.length > 0

validate = (form) ->
  errors = []
  for own name, rule of form.data('rules')
    value = form.find("[name=#{name}]").val()
    errors.push name unless validators[rule]?(value)
  errors

$ ->
  $('form.validated').on 'submit', (event) ->
    errors = validate $(this)
    if errors.length
      event.preventDefault()
      alert "Please check: #{errors.join ', '}"
    else
      console.log 'sending form'

numbers = [1..10]
evens = (n for n in numbers when n % 2 is 0)
[first, rest...] = evens
console.log first, rest
total = evens.reduce ((a, b) -> a + b), 0
console.log "total: #{total}" if total > 10
