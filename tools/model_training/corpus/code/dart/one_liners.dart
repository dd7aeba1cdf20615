print('Hello, $name!');

final items = <String>[];

Future<void> main() async {
  final data = await fetchData();
}

setState(() => _counter++);

const SizedBox(height: 16),

class Todo {
  final String title;
  Todo(this.title);
}

return Scaffold(appBar: AppBar(title: const Text('Home')));

var total = prices.fold<double>(0, (sum, p) => sum + p);

late final StreamSubscription<int> _sub;

Navigator.of(context).push(MaterialPageRoute(builder: (_) => const DetailPage()));

String describe(int n) => n.isEven ? 'even' : 'odd';
