import 'dart:io';

abstract class Repository<T> {
  Future<T?> find(String id);
  Future<void> save(T item);
}

class Note {
  final String id;
  final String text;
  final DateTime created;

  Note({required this.id, required this.text, DateTime? created}) : created = created ?? DateTime.now();

  factory Note.fromJson(Map<String, dynamic> json) =>
      Note(id: json['id'] as String, text: json['text'] as String);

  Map<String, dynamic> toJson() => {'id': id, 'text': text, 'created': created.toIso8601String()};
}

class MemoryRepository implements Repository<Note> {
  final _items = <String, Note>{};

  @override
  Future<Note?> find(String id) async => _items[id];

  @override
  Future<void> save(Note note) async {
    _items[note.id] = note;
  }
}

Future<void> main(List<String> args) async {
  final repo = MemoryRepository();
  await repo.save(Note(id: '1', text: 'hello'));
  final note = await repo.find('1');
  print(note?.text ?? 'missing');
  final file = File(args.isNotEmpty ? args.first : 'notes.txt');
  if (await file.exists()) {
    final lines = await file.readAsLines();
    for (final line in lines.where((l) => l.isNotEmpty)) {
      stdout.writeln(line.toUpperCase());
    }
  }
  var total = 0;
  for (var i = 0; i < 10; i++) {
    total += i;
  }
  print('total: $total');
}
