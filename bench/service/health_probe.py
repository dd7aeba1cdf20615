#!/usr/bin/env python3
"""Asks GET /.well-known/health on 127.0.0.1:PORT again and again, a few milliseconds apart,
until the file STOP exists; then prints the longest wait for an answer (ms) and how many answers
came. The file STOP.ready is made once the first answer has come: a command timed before it
(Python starts slowly on a loaded machine) would go unprobed.

    health_probe.py PORT STOP
"""
import http.client
import os
import sys
import time

port, stop = int(sys.argv[1]), sys.argv[2]
longest = 0.0
answers = 0
while not os.path.exists(stop):
    start = time.monotonic()
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    connection.request("GET", "/.well-known/health")
    connection.getresponse().read()
    connection.close()
    longest = max(longest, (time.monotonic() - start) * 1000)
    answers += 1
    if answers == 1:
        open(stop + ".ready", "w").close()
    time.sleep(0.005)
print(f"{longest:.0f} {answers}")
