#!/usr/bin/env python3
"""The baseline of a cold listing: the store's asset and format rows read with SQLite, each
content file read and unzipped, and one JSON text made of them, with nothing cached.

    bare_listing.py STORE_FILE   (the content files are in "Formats" beside it)

Prints the seconds it took and the JSON's size.
"""
import gzip
import json
import os
import sqlite3
import sys
import time

start = time.monotonic()
data = os.path.dirname(sys.argv[1])
store = sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True)
store.row_factory = sqlite3.Row
formats = {}
for row in store.execute("SELECT * FROM moor_formats"):
    record = dict(row)
    try:
        with gzip.open(os.path.join(data, "Formats", record["id"] + ".trovel")) as content:
            record["content"] = content.read().decode("utf-8", "replace")
    except OSError:
        record["content"] = None
    formats.setdefault(record["asset"], []).append(record)
assets = []
for row in store.execute("SELECT * FROM moor_assets"):
    record = dict(row)
    record["formats"] = formats.get(record["id"], [])
    assets.append(record)
text = json.dumps({"iterable": assets}, separators=(",", ":"))
print(f"{time.monotonic() - start:.3f} {len(text)}")
