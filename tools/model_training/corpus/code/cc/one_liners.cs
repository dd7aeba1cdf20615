var total = orders.Sum(o => o.Amount);

public string Name { get; set; }

using var client = new HttpClient();

Console.WriteLine("Press any key to exit");

var user = await context.Users.FirstOrDefaultAsync(u => u.Id == id);

List<int> numbers = new List<int> { 1, 2, 3 };

foreach (var item in items) Console.WriteLine(item);

[HttpGet("{id}")]
public IActionResult Get(int id) => Ok(service.Find(id));

string path = Path.Combine(Environment.CurrentDirectory, "data.json");
