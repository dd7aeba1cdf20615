#!/usr/bin/env python3
"""How long "/assets/stream" holds the service loop, measured from outside.

    stream_loop_waits.py PORT PID plain|deflate CHANGES [listed]

A health probe (health_probe.py, a kept-alive connection, one request every 5 ms) runs in a
process of its own throughout. One stream client (a plain one, or one that offered
permessage-deflate) reads the first message: the longest health wait while it goes and for
SETTLE seconds after the client has it whole (what the message leaves behind is let go of, and
its freed memory given back, a second or more after its last byte: the loop may wait on that
too), and the loop's CPU time for it (the loop is the process's main thread:
/proc/PID/task/PID/schedstat). With "listed", the client first reads GET "/assets" whole, as a
plug-in that lists before it follows, and the stream opens SETTLE seconds after it. With CHANGES
0, only the first message's figures. Then
CHANGES text creations, each waiting for the message that holds it (the newest asset comes first
in a message, so its first frame tells), as a client following changes meets them: the longest
health wait over all those messages. Then, the probe stopped (its requests are loop time too),
CHANGES more: the loop's CPU time per message beside that of a creation without a client. The client reads every frame and inflates only the first of each
message: a message of tens of thousands of assets is gigabytes of text. Prints one line of
key=value pairs. Talks to 127.0.0.1 only; every read has a time limit.
"""
import http.client
import os
import subprocess
import sys
import tempfile
import time
import zlib

from stream_probe import Stream, create

LIMIT = 600  # seconds any one read may take
# Past the delayed trim of a large transient (1 s) and the trim itself on a loaded machine.
SETTLE = 4
here = os.path.dirname(os.path.abspath(__file__))


def loop_cpu_ns(pid):
    with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
        return int(f.read().split()[0])


def message_start(stream):
    """Reads the next text message whole; gives the text of its first frame, inflated."""
    start = None
    for data, compressed, _ in stream.frames():
        if start is None:
            start = zlib.decompressobj(-15).decompress(data) if compressed else data
    return start


class Probe:
    def __init__(self, port):
        self.dir = tempfile.mkdtemp()
        self.stop_file, self.out = os.path.join(self.dir, "stop"), os.path.join(self.dir, "waits")
        self.process = subprocess.Popen([sys.executable, os.path.join(here, "health_probe.py"), str(port),
                                         self.stop_file, self.out], stdout=subprocess.DEVNULL)
        time.sleep(0.5)

    def end(self):
        open(self.stop_file, "w").close()
        self.process.wait(LIMIT)
        with open(self.out) as f:
            return [tuple(map(float, line.split())) for line in f]


def longest(waits, since, until):
    return max([(end - start) * 1000 for start, end in waits if end >= since and start <= until] or [0])


def follow(port, stream, changes):
    """Creations, each waiting for the message that holds it; how many messages came."""
    messages = 0
    for _ in range(changes):
        asset = create(port)[0].encode()
        while True:
            messages += 1
            if asset in message_start(stream):
                break
    return messages


def list_all(port):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=LIMIT)
    connection.request("GET", "/assets")
    answer = connection.getresponse()
    if answer.status != 200:
        raise SystemExit(f"GET /assets answered {answer.status}")
    while answer.read(1 << 20):
        pass
    connection.close()


def main():
    port, pid, kind, changes = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    listed = len(sys.argv) > 5 and sys.argv[5] == "listed"
    probe = Probe(port)
    if listed:
        list_all(port)
        time.sleep(SETTLE)
    begun, cpu = time.monotonic(), loop_cpu_ns(pid)
    stream = Stream(port, kind == "deflate")
    if stream.deflating != (kind == "deflate"):
        raise SystemExit("the stream did not agree on what was asked")
    message_start(stream)
    first_end, first_cpu = time.monotonic(), loop_cpu_ns(pid) - cpu
    time.sleep(SETTLE)
    first_settled = time.monotonic()
    if changes == 0:
        waits = probe.end()
        stream.sock.close()
        print(f"first_wait_ms={longest(waits, begun, first_settled):.0f} first_loop_ms={first_cpu / 1e6:.0f}")
        return
    followed_begun = time.monotonic()
    follow(port, stream, changes)
    followed_end = time.monotonic()
    waits = probe.end()
    # The loop's time apart from the probe's requests: messages, then creations alone.
    cpu = loop_cpu_ns(pid)
    messages = follow(port, stream, changes)
    followed_cpu = loop_cpu_ns(pid) - cpu
    stream.sock.close()
    time.sleep(1)
    cpu = loop_cpu_ns(pid)
    for _ in range(changes):
        create(port)
    per_creation = (loop_cpu_ns(pid) - cpu) / changes / 1e6
    print(f"first_wait_ms={longest(waits, begun, first_settled):.0f} first_loop_ms={first_cpu / 1e6:.0f} "
          f"followed_wait_ms={longest(waits, followed_begun, followed_end):.0f} "
          f"message_loop_ms={(followed_cpu / 1e6 - per_creation * changes) / messages:.1f} "
          f"creation_loop_ms={per_creation:.2f} messages={messages}")


main()
