print(items.length);

print('Saved $count items');

var names = <String>['ada', 'grace'];

final ages = <String, int>{'ada': 36};

String greet(String name) => 'Hello, $name';

List<int> values = [1, 2, 3];

import 'dart:async';

import 'package:http/http.dart' as http;

final response = await http.get(Uri.parse(url));

Future<void> load() async {

setState(() => _count++);

class Counter extends StatefulWidget {

@override
Widget build(BuildContext context) {

return const Center(child: Text('Loading'));

names.forEach(print);

final doubled = values.map((v) => v * 2).toList();

late final String title;

int? maybe;

for (final name in names) {
  print(name);
}

Navigator.of(context).pop();

debugPrint('tapped');

const padding = EdgeInsets.all(8.0);

void main() => runApp(const MyApp());
