import math
import sys
from collections import Counter, defaultdict


def mean(values):
    return sum(values) / len(values) if values else 0.0


def stdev(values):
    if len(values) < 2:
        return 0.0
    m = mean(values)
    return math.sqrt(sum((x - m) ** 2 for x in values) / (len(values) - 1))


def word_frequencies(text, top=10):
    words = [w.strip(".,;:!?").lower() for w in text.split()]
    return Counter(w for w in words if w).most_common(top)


def group_by_length(words):
    groups = defaultdict(list)
    for word in words:
        groups[len(word)].append(word)
    return dict(groups)


async def fetch_all(session, urls):
    results = []
    for url in urls:
        async with session.get(url) as response:
            results.append(await response.text())
    return results


def fib(n):
    a, b = 0, 1
    for _ in range(n):
        a, b = b, a + b
    return a


if __name__ == "__main__":
    numbers = [float(arg) for arg in sys.argv[1:]]
    print("mean:", mean(numbers))
    print("stdev:", stdev(numbers))
    squares = {n: n * n for n in range(10) if n % 2 == 0}
    print(squares, [fib(i) for i in range(12)])
    try:
        value = int(input("number: "))
    except ValueError as error:
        print("not a number", error)
    else:
        print(value ** 2)
    finally:
        print("done")
