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

var adults = people.Where(p => p.Age >= 18).OrderBy(p => p.Name).ToList();

var first = customers.FirstOrDefault(c => c.Email == email);

var byCity = users.GroupBy(u => u.City).Select(g => new { City = g.Key, Count = g.Count() });

public async Task<IActionResult> Index() => View(await _db.Items.ToListAsync());

Dictionary<string, int> ages = new Dictionary<string, int>();

string json = JsonSerializer.Serialize(order);

var ids = orders.Select(o => o.Id).Distinct().ToArray();
