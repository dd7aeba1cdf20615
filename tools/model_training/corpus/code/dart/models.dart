import 'dart:math';

enum Suit { hearts, spades, clubs, diamonds }

class Card {
  final Suit suit;
  final int rank;
  const Card(this.suit, this.rank);

  @override
  String toString() => '${suit.name}:$rank';
}

class Deck {
  final List<Card> _cards = [
    for (final suit in Suit.values)
      for (var rank = 1; rank <= 13; rank++) Card(suit, rank),
  ];

  void shuffle([Random? random]) => _cards.shuffle(random ?? Random());

  Card draw() {
    if (_cards.isEmpty) throw StateError('deck is empty');
    return _cards.removeLast();
  }

  int get remaining => _cards.length;
}

extension on List<Card> {
  int get total => fold(0, (sum, card) => sum + card.rank);
}

void main() {
  final deck = Deck()..shuffle(Random(1));
  final hand = <Card>[deck.draw(), deck.draw()];
  print('hand: $hand total: ${hand.total}');
  String? nickname;
  print(nickname?.toUpperCase() ?? 'no nickname');
  final scores = {'ana': 3, 'bo': 5};
  scores.forEach((name, score) => print('$name -> $score'));
}
