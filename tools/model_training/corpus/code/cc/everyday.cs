var items = new List<int>();

var ages = new Dictionary<string, int>();

List<string> lines = new List<string>();

string message = "Saved";

int count = int.Parse(text);

Console.WriteLine(message);

Console.WriteLine("Done.");

foreach (var item in items)
{
    Console.WriteLine(item);
}

using System;
using System.Linq;

namespace Shop.Models;

var first = people.FirstOrDefault(p => p.Id == id);

public int Count { get; private set; }

private readonly ILogger<OrderService> _logger;

public async Task<IActionResult> Get(int id)

await using var stream = File.OpenRead(path);

var text = File.ReadAllText("notes.txt");

string[] parts = line.Split(',');

throw new ArgumentNullException(nameof(name));

var json = JsonSerializer.Serialize(order);

if (string.IsNullOrEmpty(name)) return;

public class Customer
{

var sb = new StringBuilder();

Debug.WriteLine($"value = {value}");
