#!/usr/bin/env python3
"""A plug-in that reads the first message of "/assets/stream" slowly, as a real slow reader does:
small reads of its socket at a set pace.

    stream_slow_reader.py PORT plain|deflate BYTES_PER_S [READ_BYTES [SECONDS]]

Reads in READ_BYTES reads (default 4096) paced at BYTES_PER_S of the wire, for at most SECONDS
when given, pinging every 5 s (a pong comes after what the reader's own buffer holds before it:
seconds at these paces). Prints one line: outcome (whole: the message came and parses as JSON;
cut: the connection ended before, close=CODE when a close frame came; reading: SECONDS passed
first), wire_bytes, seconds, pongs. Talks to 127.0.0.1 only; every read has a time limit.
"""
import json
import struct
import sys
import time
import zlib

from stream_upgrade import open_stream

LIMIT = 120


def main():
    port, kind, rate = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
    read_bytes = int(sys.argv[4]) if len(sys.argv) > 4 else 4096
    most = float(sys.argv[5]) if len(sys.argv) > 5 else float("inf")
    sock, buffer = open_stream(port, kind == "deflate", LIMIT)
    began = time.monotonic()
    wire, pongs, pinged_at, next_ping = 0, 0, None, began + 5
    inflater = zlib.decompressobj(-15)
    text, compressed = bytearray(), False

    def report(outcome):
        print(f"outcome={outcome} wire_bytes={wire} seconds={time.monotonic() - began:.1f} "
              f"pongs={pongs}")

    while True:
        # Whole frames out of what has been read.
        while len(buffer) >= 2:
            first, second = buffer[0], buffer[1]
            length, at = second & 0x7F, 2
            if length >= 126:
                at = 4 if length == 126 else 10
                if len(buffer) < at:
                    break
                length = int.from_bytes(buffer[2:at], "big")
            if len(buffer) < at + length:
                break
            payload = bytes(buffer[at:at + length])
            del buffer[:at + length]
            opcode = first & 0x0F
            if opcode == 0xA and pinged_at is not None:
                pongs += 1
                pinged_at, next_ping = None, time.monotonic() + 5
            elif opcode == 0x8:
                code = struct.unpack(">H", payload[:2])[0] if len(payload) >= 2 else "none"
                return report(f"cut close={code}")
            elif opcode in (0, 1):
                if opcode == 1:
                    compressed = bool(first & 0x40)
                text += inflater.decompress(payload) if compressed else payload
                if first & 0x80:
                    if compressed:
                        text += inflater.decompress(b"\x00\x00\xff\xff")
                    parsed = json.loads(text)
                    return report("whole" if isinstance(parsed, (list, dict)) else "not-json")
        now = time.monotonic()
        if now - began > most:
            return report("reading")
        if pinged_at is None and now >= next_ping:
            sock.sendall(b"\x89\x80\0\0\0\0")  # masked, empty, zero mask
            pinged_at = now
        try:
            chunk = sock.recv(read_bytes)
        except OSError as e:
            return report(f"cut error={e.__class__.__name__}")
        if not chunk:
            return report("cut close=none")
        buffer += chunk
        wire += len(chunk)
        # Paced: the reader has taken `wire` bytes by wire / rate seconds after it began.
        ahead = began + wire / rate - time.monotonic()
        if ahead > 0:
            time.sleep(ahead)


main()
