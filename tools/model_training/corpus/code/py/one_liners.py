import numpy as np

for i, name in enumerate(names):
    print(i, name)

squares = [x ** 2 for x in range(10)]

if __name__ == "__main__":
    main()

df = pd.read_csv("sales.csv")
print(df.head())

def greet(name):
    return f"Hello, {name}!"

with open("out.json", "w") as f:
    json.dump(data, f, indent=2)

counts = {}
for word in text.split():
    counts[word] = counts.get(word, 0) + 1

from collections import defaultdict

class Point:
    def __init__(self, x, y):
        self.x, self.y = x, y
