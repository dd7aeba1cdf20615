print(total)

print("Total: \(total)")

print("Saved \(count) items")

let names = ["ada", "grace"]

let ages: [String: Int] = ["ada": 36]

var items: [String] = []

func add(_ a: Int, _ b: Int) -> Int {
    return a + b
}

if let name = user.name {
    print(name)
}

import SwiftUI

import Foundation

struct ContentView: View {

var body: some View {
    Text("Welcome")
}

@State private var count = 0

for name in names {
    print(name)
}

let upper = names.map { $0.uppercased() }

class ViewController: UIViewController {

override func viewDidLoad() {
    super.viewDidLoad()

DispatchQueue.main.async {

enum Direction {
    case north, south
}

let url = URL(fileURLWithPath: path)

let total = prices.reduce(0, +)

print(error.localizedDescription)
