#!/usr/bin/env python3
"""An editor plug-in that keeps "/assets/stream" open: python3-websockets, offering
permessage-deflate as it does by default (or not, given "plain"), reading and decoding every
message as it comes.

    stream_follower.py PORT [plain|deflate]

Prints "ready" once the first message (the collection as it stands) has arrived, and, when ended
by SIGTERM or SIGINT, "messages=N megabytes=M" (the decoded text). Talks to 127.0.0.1 only; the
connection's opening has a time limit.
"""
import asyncio
import signal
import sys

import websockets

LIMIT = 120


async def follow(port, deflate):
    messages, text_bytes = 0, 0
    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        asyncio.get_running_loop().add_signal_handler(sig, stop.set)
    async with websockets.connect(f"ws://127.0.0.1:{port}/assets/stream", compression="deflate" if deflate else None,
                                  max_size=None, open_timeout=LIMIT, close_timeout=LIMIT) as ws:
        agreed = "permessage-deflate" in ws.response_headers.get("Sec-WebSocket-Extensions", "")
        if agreed != deflate:
            raise SystemExit(f"the stream agreed on permessage-deflate: {agreed}, asked: {deflate}")

        async def read():
            nonlocal messages, text_bytes
            async for message in ws:
                messages += 1
                text_bytes += len(message)
                if messages == 1:
                    print("ready", flush=True)

        reading = asyncio.ensure_future(read())
        stopping = asyncio.ensure_future(stop.wait())
        await asyncio.wait([reading, stopping], return_when=asyncio.FIRST_COMPLETED)
        reading.cancel()
    print(f"messages={messages} megabytes={text_bytes / 1e6:.0f}", flush=True)


asyncio.run(follow(int(sys.argv[1]), (sys.argv[2] if len(sys.argv) > 2 else "deflate") == "deflate"))
