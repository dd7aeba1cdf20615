class Queue
  constructor: ->
    @items = []

  push: (item) -> @items.push item
  shift: -> @items.shift()
  isEmpty: -> @items.length is 0

  drain: (fn) ->
    fn(@shift()) until @isEmpty()

class PriorityQueue extends Queue
  push: (item, priority = 0) ->
    @items.push { item, priority }
    @items.sort (a, b) -> b.priority - a.priority

q = new PriorityQueue()
q.push 'low', 1
q.push 'high', 10
q.drain (entry) -> console.log entry.item

fib = (n) -> if n < 2 then n else fib(n - 1) + fib(n - 2)
console.log (fib i for i in [0...10]).join ', '
person =
  name: 'Ana'
  greet: -> "Hello, #{@name}"
console.log person.greet?()
