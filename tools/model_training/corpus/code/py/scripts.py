#!/usr/bin/env python3
"""Small command line helpers."""
import argparse
import csv
import logging
import re
from pathlib import Path

logger = logging.getLogger(__name__)
EMAIL = re.compile(r"[\w.+-]+@[\w-]+\.[\w.]+")


def parse_args():
    parser = argparse.ArgumentParser(description="Extract emails from text files")
    parser.add_argument("folder", type=Path)
    parser.add_argument("--out", default="emails.csv")
    parser.add_argument("-v", "--verbose", action="store_true")
    return parser.parse_args()


def extract(folder: Path):
    found = set()
    for path in folder.rglob("*.txt"):
        text = path.read_text(errors="ignore")
        for match in EMAIL.findall(text):
            found.add(match.lower())
        logger.debug("scanned %s", path)
    return sorted(found)


def main():
    args = parse_args()
    logging.basicConfig(level=logging.DEBUG if args.verbose else logging.INFO)
    emails = extract(args.folder)
    with open(args.out, "w", newline="") as handle:
        writer = csv.writer(handle)
        writer.writerow(["email"])
        for email in emails:
            writer.writerow([email])
    print(f"wrote {len(emails)} addresses to {args.out}")
    numbers = list(range(10))
    evens = [n for n in numbers if n % 2 == 0]
    total = sum(evens)
    print("total is", total, "and max is", max(numbers))
    for i, value in enumerate(evens):
        if value > 4:
            break
        print(i, value)
    while total > 0:
        total -= 3
    return None


if __name__ == "__main__":
    main()
