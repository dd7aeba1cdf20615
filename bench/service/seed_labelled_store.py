#!/usr/bin/env python3
"""Fills a stopped service's store with copies of its one asset until it holds COUNT: the asset is
shared first (a share row, as a signed-in user's share makes), then each copy has every row of the
original under new identifiers (formats, analyses, tags, websites, the share, the formats' metric)
and a copy of each content file, and is a second older than the one before, so
the collection's order is the copies' order. Seconds instead of the minutes that COUNT creations
over HTTP take.

    seed_labelled_store.py STORE_FILE COUNT   (the content files are in "Formats" beside it)
"""
import json
import os
import shutil
import sqlite3
import sys
import uuid

store_file, count = sys.argv[1], int(sys.argv[2])
formats_dir = os.path.join(os.path.dirname(store_file), "Formats")
db = sqlite3.connect(store_file)
db.row_factory = sqlite3.Row


def rows(table, where, args):
    return [dict(r) for r in db.execute(f"SELECT * FROM {table} WHERE {where}", args)]


asset = rows("moor_assets", "1", ())[0]
if not asset["share"]:
    with db:
        asset["share"] = str(uuid.uuid4())
        db.execute("INSERT INTO moor_shares (id, asset, user, link) VALUES (?, ?, 'bench-user', 'https://share.test')",
                   (asset["share"], asset["id"]))
        db.execute("UPDATE moor_assets SET share = ? WHERE id = ?", (asset["share"], asset["id"]))
formats = rows("moor_formats", "asset = ?", (asset["id"],))
format_ids = [f["id"] for f in formats]
marks = ",".join("?" * len(format_ids))
analyses = rows("moor_analyses", f"format IN ({marks})", format_ids)
codes = rows("moor_code_analyses", f"analysis IN ({','.join('?' * len(analyses))})", [a["id"] for a in analyses])
family = {
    "moor_assets": [asset],
    "moor_formats": formats,
    "moor_fragments": rows("moor_fragments", f"id IN ({marks})", format_ids),
    "moor_files": rows("moor_files", f"id IN ({marks})", format_ids),
    "moor_analyses": analyses,
    "moor_code_analyses": codes,
    "moor_tags": rows("moor_tags", "asset = ?", (asset["id"],)),
    "moor_websites": rows("moor_websites", "asset = ?", (asset["id"],)),
    "moor_shares": rows("moor_shares", "asset = ?", (asset["id"],)),
}
old_ids = {asset["id"], *format_ids, *(r["id"] for t in ("moor_analyses", "moor_code_analyses", "moor_tags",
                                                           "moor_websites", "moor_shares") for r in family[t])}
have = db.execute("SELECT count(*) FROM moor_assets").fetchone()[0]
new_formats = []
with db:
    for i in range(have, count):
        renamed = {old: str(uuid.uuid4()) for old in old_ids}

        def copy(value):
            if not isinstance(value, str):
                return value
            for old, new in renamed.items():
                value = value.replace(old, new)
            return value

        for table, originals in family.items():
            for row in originals:
                made = {k: copy(v) for k, v in row.items()}
                if table == "moor_assets":
                    made["created"] = row["created"] - i
                columns = ",".join(made)
                db.execute(f"INSERT INTO {table} ({columns}) VALUES ({','.join('?' * len(made))})", list(made.values()))
        for old in format_ids:
            target = os.path.join(formats_dir, renamed[old] + ".trovel")
            shutil.copyfile(os.path.join(formats_dir, old + ".trovel"), target)
            os.chmod(target, 0o600)
            new_formats.append(renamed[old])
    for metric in rows("moor_format_metrics", "1", ()):
        identifiers = json.loads(metric["identifiers"])
        if any(f in identifiers for f in format_ids):
            db.execute("UPDATE moor_format_metrics SET identifiers = ? WHERE id = ?",
                       (json.dumps(identifiers + new_formats, separators=(",", ":")), metric["id"]))
print(db.execute("SELECT count(*) FROM moor_assets").fetchone()[0])
