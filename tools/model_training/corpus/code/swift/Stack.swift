struct Stack<Element> {
    private var items: [Element] = []

    mutating func push(_ item: Element) {
        items.append(item)
    }

    mutating func pop() -> Element? {
        return items.popLast()
    }

    var top: Element? { items.last }
    var isEmpty: Bool { items.isEmpty }
}

extension Stack: CustomStringConvertible {
    var description: String { "Stack(\(items.count))" }
}

protocol Greeter {
    func greet(_ name: String) -> String
}

class Friendly: Greeter {
    func greet(_ name: String) -> String { "Hello, \(name)!" }
}

var stack = Stack<Int>()
for value in 1...5 where value % 2 == 1 {
    stack.push(value)
}
if let last = stack.pop() {
    print("popped \(last)")
}
let names = ["Ana", "Bo"].map { $0.uppercased() }.filter { !$0.isEmpty }
guard let first = names.first else { fatalError("no names") }
print(Friendly().greet(first))
let closure: (Int) -> Int = { x in x * 2 }
print(closure(21))
