#!/usr/bin/env python3
"""A store of snippets that differ from one another, for the benches that measure work growing with
the store (copies of one asset share their labels and texts, and hide exactly that work).

    seed_varied_store.py create URL COUNT      make COUNT assets through the running service at URL:
                                               code of 5-200 lines in several languages and some
                                               prose, each with a tag and a website of its own
    seed_varied_store.py fill STORE_FILE COUNT grow a stopped service's store to COUNT assets: each
                                               new one copies the rows of one made by `create` under
                                               new identifiers, with content, tag and website texts
                                               of its own (the content files are in "Formats"
                                               beside the store); one made asset in seven is
                                               shared first, and so are its copies

Texts come from a seeded generator, so two runs make the same store. Only the given URL is
contacted.
"""
import gzip
import json
import os
import random
import sqlite3
import sys
import urllib.request
import uuid

WORDS = ("total price count item order user account value index result buffer name node list "
         "parse render fetch store cache queue event token config path line entry state frame "
         "record header body score weight limit offset retry client server stream batch").split()
PROSE = ("the meeting moved to thursday so we can review the draft before it goes out and "
         "collect the notes from everyone who could not join please bring the numbers from last "
         "quarter and a short summary of what changed since then").split()


def ident(rng):
    return rng.choice(WORDS) + rng.choice(["", "_" + rng.choice(WORDS), str(rng.randint(0, 99))])


def camel(rng):
    a, b = rng.choice(WORDS), rng.choice(WORDS)
    return a + b.capitalize()


def python(rng, lines):
    out = ["import os", ""]
    while len(out) < lines:
        f = ident(rng)
        out += [f"def {f}({ident(rng)}, {ident(rng)}=None):",
                f"    \"\"\"{' '.join(rng.choices(PROSE, k=6))}.\"\"\"",
                f"    {ident(rng)} = [{ident(rng)} * {rng.randint(2, 9)} for {ident(rng)} in range({rng.randint(3, 50)})]",
                f"    if {ident(rng)} is not None:",
                f"        return {{\"{rng.choice(WORDS)}\": {rng.randint(0, 999)}}}",
                f"    return {ident(rng)}", ""]
    return out[:lines]


def javascript(rng, lines):
    out = ["'use strict';", ""]
    while len(out) < lines:
        f = camel(rng)
        out += [f"export async function {f}({camel(rng)}, {camel(rng)}) {{",
                f"  const {camel(rng)} = await fetch(`/api/{rng.choice(WORDS)}/${{{camel(rng)}}}`);",
                f"  if (!{camel(rng)}.ok) throw new Error('{' '.join(rng.choices(PROSE, k=4))}');",
                f"  return {camel(rng)}.map((x) => x.{camel(rng)} + {rng.randint(1, 99)});",
                "}", ""]
    return out[:lines]


def java(rng, lines):
    cls = camel(rng).capitalize()
    out = ["package com.example." + rng.choice(WORDS) + ";", "", "import java.util.List;", "",
           f"public class {cls} {{"]
    while len(out) < lines - 1:
        out += [f"    private final List<String> {camel(rng)} = List.of(\"{rng.choice(WORDS)}\");",
                f"    public int {camel(rng)}(int {camel(rng)}) {{",
                f"        return {camel(rng)}.size() * {rng.randint(2, 40)};",
                "    }", ""]
    return out[:lines - 1] + ["}"]


def c_lang(rng, lines):
    out = ["#include <stdio.h>", "#include <stdlib.h>", ""]
    while len(out) < lines:
        f = ident(rng)
        out += [f"static int {f}(const char *{ident(rng)}, size_t {ident(rng)}) {{",
                f"    int {ident(rng)} = {rng.randint(0, 500)};",
                f"    for (size_t i = 0; i < {ident(rng)}; ++i) {ident(rng)} += i * {rng.randint(2, 9)};",
                f"    printf(\"%d\\n\", {ident(rng)});",
                "    return 0;", "}", ""]
    return out[:lines]


def go(rng, lines):
    out = ["package main", "", "import \"fmt\"", ""]
    while len(out) < lines:
        out += [f"func {camel(rng)}({ident(rng)} []int) (int, error) {{",
                f"\t{ident(rng)} := 0",
                f"\tfor _, v := range {ident(rng)} {{ {ident(rng)} += v * {rng.randint(2, 9)} }}",
                f"\tfmt.Println(\"{rng.choice(WORDS)}\")",
                f"\treturn {ident(rng)}, nil", "}", ""]
    return out[:lines]


def sql(rng, lines):
    out = []
    while len(out) < lines:
        t = rng.choice(WORDS)
        out += [f"SELECT {ident(rng)}, COUNT(*) AS {ident(rng)}",
                f"FROM {t}s JOIN {rng.choice(WORDS)}s ON {t}s.id = {rng.choice(WORDS)}s.{t}_id",
                f"WHERE {ident(rng)} > {rng.randint(0, 1000)}",
                f"GROUP BY {ident(rng)} ORDER BY 2 DESC LIMIT {rng.randint(5, 100)};", ""]
    return out[:lines]


def prose(rng, lines):
    return [" ".join(rng.choices(PROSE, k=rng.randint(6, 14))).capitalize() + "." for _ in range(lines)]


KINDS = [(python, "py"), (javascript, "js"), (java, "java"), (c_lang, "c"), (go, "go"), (sql, "sql"),
         (prose, None)]


def text_of(rng, kind):
    lines = rng.randint(5, 200)
    return "\n".join(kind(rng, lines)) + "\n"


def post(url, route, body):
    request = urllib.request.Request(url + route, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=120) as answer:
        return json.loads(answer.read())


def create(url, count):
    rng = random.Random(17)
    app = {"id": "app-1", "name": "VS_CODE", "version": "1.0.0", "platform": "LINUX", "onboarded": True,
           "privacy": "OPEN"}
    post(url, "/applications/register", app)
    for i in range(count):
        kind, ext = KINDS[i % len(KINDS)]
        fragment = {"string": {"raw": text_of(rng, kind)}}
        if ext:
            fragment["metadata"] = {"ext": ext}
        asset = post(url, "/assets/create", {"type": "SEEDED_ASSET",
                                              "asset": {"application": app, "format": {"fragment": fragment}}})
        format_id = asset["formats"]["iterable"][0]["id"]
        post(url, "/tags/create", {"text": f"{rng.choice(WORDS)} {i}", "asset": asset["id"], "format": format_id})
        post(url, "/websites/create", {"url": f"https://example.com/{rng.choice(WORDS)}/{i}",
                                       "name": f"{rng.choice(WORDS)} {i}", "asset": asset["id"],
                                       "format": format_id})
    print(count)


def fill(store_file, count):
    rng = random.Random(29)
    formats_dir = os.path.join(os.path.dirname(store_file), "Formats")
    db = sqlite3.connect(store_file)
    db.row_factory = sqlite3.Row

    def rows(table, where, args):
        return [dict(r) for r in db.execute(f"SELECT * FROM {table} WHERE {where}", args)]

    sources = []
    for n, asset in enumerate(rows("moor_assets", "1 ORDER BY created", ())):
        if n % 7 == 0 and not asset["share"]:  # a share row each, as a signed-in user's share makes
            with db:
                asset["share"] = str(uuid.uuid4())
                db.execute("INSERT INTO moor_shares (id, asset, user, link) VALUES (?, ?, 'bench-user', ?)",
                           (asset["share"], asset["id"], f"https://share.test/{n}"))
                db.execute("UPDATE moor_assets SET share = ? WHERE id = ?", (asset["share"], asset["id"]))
        formats = rows("moor_formats", "asset = ?", (asset["id"],))
        ids = [f["id"] for f in formats]
        marks = ",".join("?" * len(ids))
        analyses = rows("moor_analyses", f"format IN ({marks})", ids)
        family = {
            "moor_assets": [asset],
            "moor_formats": formats,
            "moor_fragments": rows("moor_fragments", f"id IN ({marks})", ids),
            "moor_files": rows("moor_files", f"id IN ({marks})", ids),
            "moor_analyses": analyses,
            "moor_code_analyses": rows("moor_code_analyses", f"analysis IN ({','.join('?' * len(analyses))})",
                                       [a["id"] for a in analyses]),
            "moor_tags": rows("moor_tags", "asset = ?", (asset["id"],)),
            "moor_websites": rows("moor_websites", "asset = ?", (asset["id"],)),
            "moor_shares": rows("moor_shares", "asset = ?", (asset["id"],)),
        }
        text_formats = {f["id"] for f in family["moor_fragments"]}
        old_ids = {asset["id"], *ids, *(r["id"] for t in ("moor_analyses", "moor_code_analyses", "moor_tags",
                                                          "moor_websites", "moor_shares") for r in family[t])}
        ext = next((f["ext"] for f in formats if f["ext"]), None)
        kind = next((k for k, e in KINDS if e == ext), prose)
        sources.append((family, old_ids, ids, text_formats, kind))
    if not sources:
        sys.exit("the store holds no asset to copy: run `create` first")
    oldest = min(s[0]["moor_assets"][0]["created"] for s in sources)
    have = db.execute("SELECT count(*) FROM moor_assets").fetchone()[0]
    added = {}  # source format id -> the copies' format ids, for the metrics
    with db:
        for i in range(have, count):
            family, old_ids, format_ids, text_formats, kind = sources[i % len(sources)]
            renamed = {old: str(uuid.uuid4()) for old in old_ids}

            def copy(value):
                if not isinstance(value, str):
                    return value
                for old, new in renamed.items():
                    value = value.replace(old, new)
                return value

            text = text_of(rng, kind).encode()
            for table, originals in family.items():
                for row in originals:
                    made = {k: copy(v) for k, v in row.items()}
                    if table == "moor_assets":
                        made["created"] = oldest - i  # a second older each, so the order is the copies'
                        made["name"] = f"{row['name'] or 'snippet'} {i}"
                    elif table == "moor_formats" and row["id"] in text_formats:
                        made["bytes"] = len(text)
                    elif table == "moor_tags":
                        made["tag_text"] = f"{rng.choice(WORDS)} {i}"
                    elif table == "moor_websites":
                        made["url"] = f"https://example.com/{rng.choice(WORDS)}/{i}"
                        made["name"] = f"{rng.choice(WORDS)} {i}"
                    columns = ",".join(made)
                    db.execute(f"INSERT INTO {table} ({columns}) VALUES ({','.join('?' * len(made))})",
                               list(made.values()))
            for old in format_ids:
                target = os.path.join(formats_dir, renamed[old] + ".trovel")
                if old in text_formats:
                    with open(target, "wb") as out:
                        out.write(gzip.compress(text, 6))
                else:
                    with open(os.path.join(formats_dir, old + ".trovel"), "rb") as src, open(target, "wb") as out:
                        out.write(src.read())
                os.chmod(target, 0o600)
                added.setdefault(old, []).append(renamed[old])
        for metric in rows("moor_format_metrics", "1", ()):
            identifiers = json.loads(metric["identifiers"])
            grown = identifiers + [n for f in identifiers for n in added.get(f, [])]
            if len(grown) != len(identifiers):
                db.execute("UPDATE moor_format_metrics SET identifiers = ? WHERE id = ?",
                           (json.dumps(grown, separators=(",", ":")), metric["id"]))
    print(db.execute("SELECT count(*) FROM moor_assets").fetchone()[0])


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("create", "fill"):
        sys.exit(__doc__)
    if sys.argv[1] == "create":
        create(sys.argv[2], int(sys.argv[3]))
    else:
        fill(sys.argv[2], int(sys.argv[3]))
