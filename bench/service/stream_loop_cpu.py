#!/usr/bin/env python3
"""The service loop's CPU time for each "/assets/stream" message, measured from outside.

    stream_loop_cpu.py PORT PID COUNT [plain|deflate]

The service runs its loop on its main thread, whose CPU time the kernel counts in nanoseconds
(/proc/PID/task/PID/schedstat). COUNT text creations are made one after another without a stream
client (the baseline: the loop's time for a creation alone), then COUNT more with one client
(python3-websockets, as a plug-in connects) that offered permessage-deflate or, given "plain",
did not (the default is deflate), each creation waiting for
the message that holds it, so that every creation makes one message. The difference is the loop's
time for a message. Prints one line of key=value pairs. Talks to 127.0.0.1 only; every read has a
time limit.
"""
import asyncio
import http.client
import json
import sys
import time

import websockets

LIMIT = 120  # seconds any one step may take


def loop_cpu_ns(pid):
    with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
        return int(f.read().split()[0])


def create(port, text):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=LIMIT)
    seed = {"type": "SEEDED_ASSET",
            "asset": {"application": {"id": "app-1", "name": "VS_CODE", "version": "1.0.0", "platform": "LINUX",
                                      "onboarded": True, "privacy": "OPEN"},
                      "format": {"fragment": {"string": {"raw": text}}}}}
    connection.request("POST", "/assets/create", json.dumps(seed), {"Content-Type": "application/json"})
    answer = connection.getresponse()
    body = answer.read()
    connection.close()
    if answer.status != 200:
        raise SystemExit(f"creation answered {answer.status}")
    return json.loads(body)["id"]


def text(i):
    return f"Loop time note {i}: the stream sends the whole collection after this save."


async def with_client(port, pid, count, deflate):
    async with websockets.connect(f"ws://127.0.0.1:{port}/assets/stream", compression="deflate" if deflate else None,
                                  max_size=None, open_timeout=LIMIT, close_timeout=LIMIT) as ws:
        agreed = "permessage-deflate" in ws.response_headers.get("Sec-WebSocket-Extensions", "")
        if agreed != deflate:
            raise SystemExit(f"the stream agreed on permessage-deflate: {agreed}, asked: {deflate}")
        await asyncio.wait_for(ws.recv(), LIMIT)  # the collection as it stands
        messages = 0
        started = loop_cpu_ns(pid)
        for i in range(count):
            asset = await asyncio.get_running_loop().run_in_executor(None, create, port, text(count + i))
            while True:
                messages += 1
                if f'"id":"{asset}"' in await asyncio.wait_for(ws.recv(), LIMIT):
                    break
        return loop_cpu_ns(pid) - started, messages


def main():
    port, pid, count = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    deflate = (sys.argv[4] if len(sys.argv) > 4 else "deflate") == "deflate"
    started = loop_cpu_ns(pid)
    for i in range(count):
        create(port, text(i))
    alone = loop_cpu_ns(pid) - started
    # The server sees the close of an earlier client before this one's creations begin.
    time.sleep(0.5)
    streamed, messages = asyncio.run(with_client(port, pid, count, deflate))
    per_creation = alone / count / 1e6
    per_message = (streamed - alone) / messages / 1e6
    print(f"creation_loop_ms={per_creation:.2f} message_loop_ms={per_message:.2f} messages={messages}")


main()
