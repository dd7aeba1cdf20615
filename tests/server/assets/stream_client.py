#!/usr/bin/env python3
"""A real client of "/assets/stream": python3-websockets with each permessage-deflate setting,
checking every message against GET "/assets" fetched right after it.

    stream_client.py PORT VARIANT...

VARIANT: plain, takeover, no_takeover (neither side keeps its context), window9 (the server's
window at 2^9). For each, connects and reads three messages; after the first it renames the
collection's last asset, after the second it creates an asset (the new first), each change bringing
the next message. Prints "VARIANT EXTENSIONS" and, per message, "same" or "differs" with both
lengths. Talks to 127.0.0.1 only; every step has a time limit.
"""
import asyncio
import http.client
import json
import os
import sys

import websockets

# The clients' deflate settings, shared with the other websocket tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from websocket_variants import VARIANTS  # noqa: E402

LIMIT = 60


def call(port, method, path, body=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=LIMIT)
    headers = {"Content-Type": "application/json"} if body is not None else {}
    connection.request(method, path, body, headers)
    answer = connection.getresponse()
    text = answer.read().decode()
    connection.close()
    if answer.status != 200:
        raise SystemExit(f"{method} {path} answered {answer.status}: {text[:200]}")
    return text


def rename_last(port, listing, round_):
    asset = json.loads(listing)["iterable"][-1]
    asset["name"] = f"Renamed {round_}"
    call(port, "POST", "/asset/update", json.dumps(asset))


def create(port, round_):
    seed = {"type": "SEEDED_ASSET",
            "asset": {"application": {"id": "app-1", "name": "VS_CODE", "version": "1.0.0", "platform": "LINUX",
                                      "onboarded": True, "privacy": "OPEN"},
                      "format": {"fragment": {"string": {"raw": f"A note for round {round_} of the stream test."}}}}}
    call(port, "POST", "/assets/create", json.dumps(seed))


async def read(port, variant, round_):
    extensions = VARIANTS[variant]
    async with websockets.connect(f"ws://127.0.0.1:{port}/assets/stream", extensions=extensions,
                                  compression=None if extensions is None else "deflate", max_size=None,
                                  open_timeout=LIMIT, close_timeout=LIMIT) as ws:
        print(variant, ws.response_headers.get("Sec-WebSocket-Extensions", "-"))
        changes = [lambda listing: rename_last(port, listing, round_), lambda listing: create(port, round_)]
        for step in range(len(changes) + 1):
            message = await asyncio.wait_for(ws.recv(), LIMIT)
            listing = call(port, "GET", "/assets")
            print("same" if message == listing else f"differs {len(message)} {len(listing)}")
            if step < len(changes):
                changes[step](listing)


def main():
    port = int(sys.argv[1])
    for round_, variant in enumerate(sys.argv[2:]):
        asyncio.run(read(port, variant, round_))


main()
