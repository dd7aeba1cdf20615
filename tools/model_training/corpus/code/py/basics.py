import os
import sys
import random
from datetime import datetime, timedelta

names = ["ana", "bo", "cy"]
for name in names:
    print(name.title())

for line in sys.stdin:
    line = line.rstrip("\n")
    if not line:
        continue
    print(line.lower().split())

def read_config(path):
    config = {}
    with open(path) as f:
        for raw in f:
            if raw.startswith("#") or "=" not in raw:
                continue
            key, value = raw.split("=", 1)
            config[key.strip()] = value.strip()
    return config

def retry(times=3):
    def decorator(func):
        def wrapper(*args, **kwargs):
            for attempt in range(times):
                try:
                    return func(*args, **kwargs)
                except OSError as exc:
                    print("attempt", attempt, "failed:", exc)
            raise RuntimeError("all attempts failed")
        return wrapper
    return decorator

@retry(times=2)
def list_dir(path="."):
    return sorted(os.listdir(path))

print(list_dir())
today = datetime.now()
print(today.strftime("%Y-%m-%d"), today + timedelta(days=7))
print(random.choice(names), len(names), sys.argv[1:])
values = {"a": 1, "b": 2}
for key, value in values.items():
    print(key, value)
print(sorted(values, key=values.get, reverse=True))
x = None
if x is None and not names == []:
    print("nothing")
elif isinstance(x, int):
    pass
else:
    print("other")
lambda_sum = lambda a, b: a + b
print(lambda_sum(1, 2), tuple(map(str, range(3))))
