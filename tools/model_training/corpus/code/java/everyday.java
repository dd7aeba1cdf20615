String message = "Saved";

int count = 0;

System.out.println(message);

System.out.println("Total: " + total);

System.out.printf("%d items%n", items.size());

Map<String, Integer> ages = new HashMap<>();

List<Integer> values = new ArrayList<>();

import java.util.ArrayList;

import java.io.IOException;

public class Main {

private final String name;

for (String line : lines) {
    System.out.println(line);
}

@Override
public String toString() {

throw new IllegalArgumentException("name is empty");

Scanner scanner = new Scanner(System.in);

String text = Files.readString(Path.of("notes.txt"));

int[] numbers = {1, 2, 3};

if (name.equals("admin")) {

names.stream().filter(n -> n.length() > 3).collect(Collectors.toList());

final Logger log = LoggerFactory.getLogger(Main.class);

public static final int MAX = 10;

try {
    run();
} catch (IOException e) {

Thread.sleep(1000);

String upper = name.toUpperCase();
