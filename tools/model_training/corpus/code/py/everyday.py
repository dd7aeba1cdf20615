print(total)

print(f"Total: {total}")

print("Saved", count, "items")

names = ['ada', 'grace']

ages = {'ada': 36, 'grace': 45}

for name in names:
    print(name)

def greet(name):
    return f"Hello, {name}"

import sys

import json

from pathlib import Path

with open('notes.txt') as f:

if __name__ == '__main__':
    main()

squares = [x * x for x in range(10)]

class User:
    def __init__(self, name):
        self.name = name

data = json.load(f)

items.append(item)

total = sum(prices)

return None

x = input('Enter a value: ')

import numpy as np

df = pd.read_csv('data.csv')

except ValueError as e:
    print(e)

len(items)

args = parser.parse_args()
