#!/usr/bin/env python3
"""Real websocket clients for the websocket tests: python3-websockets with each permessage-deflate
setting named, reading a route's first messages.

    websocket_clients.py PORT PATH COUNT VARIANT...

VARIANT: plain, takeover, no_takeover (neither side keeps its context), window9 (the server's
window at 2^9). For each, prints "VARIANT EXTENSIONS" and then "LENGTH CRC32" per message, and
closes with the closing handshake. Talks to 127.0.0.1 only; every step has a time limit.
"""
import asyncio
import os
import sys
import zlib

import websockets

# The clients' deflate settings, shared with the other websocket tests.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from websocket_variants import VARIANTS  # noqa: E402

LIMIT = 60


async def read(port, path, count, variant):
    extensions = VARIANTS[variant]
    async with websockets.connect(f"ws://127.0.0.1:{port}{path}", extensions=extensions,
                                  compression=None if extensions is None else "deflate", max_size=None,
                                  open_timeout=LIMIT, close_timeout=LIMIT) as ws:
        print(variant, ws.response_headers.get("Sec-WebSocket-Extensions", "-"))
        for _ in range(count):
            text = (await asyncio.wait_for(ws.recv(), LIMIT)).encode()
            print(len(text), zlib.crc32(text))


def main():
    port, path, count = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    for variant in sys.argv[4:]:
        asyncio.run(read(port, path, count, variant))


main()
