Map<String, Integer> counts = new HashMap<>();
counts.put("apples", 3);

String text = String.join(", ", items);

public static void main(String[] args) {
    System.out.println(args.length);
}

List<Integer> evens = numbers.stream().filter(n -> n % 2 == 0).collect(Collectors.toList());

Scanner scanner = new Scanner(System.in);
int n = scanner.nextInt();

@Override
public String toString() {
    return "Point(" + x + ", " + y + ")";
}

throw new IllegalArgumentException("id must be positive");

private final Logger log = LoggerFactory.getLogger(OrderService.class);

for (String name : names) {
    System.out.printf("%s%n", name);
}

Optional<User> user = repository.findById(id);
