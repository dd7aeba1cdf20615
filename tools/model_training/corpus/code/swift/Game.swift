import Foundation

enum Move: String, CaseIterable {
    case rock, paper, scissors

    func beats(_ other: Move) -> Bool {
        switch (self, other) {
        case (.rock, .scissors), (.paper, .rock), (.scissors, .paper):
            return true
        default:
            return false
        }
    }
}

struct Score {
    var wins = 0
    var losses = 0
    var draws = 0
}

final class Game {
    private(set) var score = Score()

    func play(_ player: Move) -> String {
        let computer = Move.allCases.randomElement()!
        if player == computer {
            score.draws += 1
            return "Draw"
        } else if player.beats(computer) {
            score.wins += 1
            return "You win with \(player.rawValue)"
        }
        score.losses += 1
        return "You lose against \(computer.rawValue)"
    }
}

let game = Game()
for move in [Move.rock, .paper, .scissors] {
    print(game.play(move))
}
print("Wins: \(game.score.wins), losses: \(game.score.losses)")
let optionalName: String? = nil
if let name = optionalName ?? Optional("guest") {
    print("Hi \(name)")
}
