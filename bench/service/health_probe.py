#!/usr/bin/env python3
"""Asks GET /.well-known/health on 127.0.0.1:PORT again and again, a few milliseconds apart,
until the file STOP exists; then prints the longest wait for an answer (ms) and how many answers
came. The file STOP.ready is made once the first answer has come: a command timed before it
(Python starts slowly on a loaded machine) would go unprobed.

    health_probe.py PORT STOP [WAITS]

With WAITS, one kept-alive connection asks every 5 ms and each answer's start and end (monotonic
seconds, which other processes of this machine read alike) are written there, a line each, so that
a caller can take the longest wait within a stretch of its own.
"""
import http.client
import os
import sys
import time

port, stop = int(sys.argv[1]), sys.argv[2]
waits = open(sys.argv[3], "w") if len(sys.argv) > 3 else None
longest = 0.0
answers = 0
connection = None
while not os.path.exists(stop):
    start = time.monotonic()
    if connection is None:
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    connection.request("GET", "/.well-known/health")
    answer = connection.getresponse()
    answer.read()
    if waits is None or answer.will_close:
        connection.close()
        connection = None
    end = time.monotonic()
    longest = max(longest, (end - start) * 1000)
    answers += 1
    if answers == 1:
        open(stop + ".ready", "w").close()
    if waits:
        waits.write(f"{start:.6f} {end:.6f}\n")
    time.sleep(0.005)
if waits:
    waits.close()
print(f"{longest:.0f} {answers}")
