#!/usr/bin/env python3
"""A plug-in that reads the first message of "/assets/stream" at a set pace and pings it meanwhile.

    stream_pong_wait.py PORT PID plain|deflate MB_PER_S [SECONDS]

Reads the first message in 64 KiB reads paced at MB_PER_S (for at most SECONDS when given), sends a ping every half second and
times each pong. Prints one line: longest_pong_ms, pongs, wire_mb, seconds, and the service's
(PID) peak memory growth while the message was made and written, grown_mib (VmHWM at the end less
VmRSS at the start). Talks to 127.0.0.1 only; every read has a time limit.
"""
import struct
import sys
import time

from stream_upgrade import open_stream

LIMIT = 120


def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def main():
    port, pid, kind, rate = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], float(sys.argv[4])
    most = float(sys.argv[5]) if len(sys.argv) > 5 else float("inf")
    start_kib = status_kib(pid, "VmRSS")
    sock, buffer = open_stream(port, kind == "deflate", LIMIT)
    began = time.monotonic()
    read, wire, longest, pongs = 0, 0, 0.0, 0
    pinged_at, next_ping = None, began + 0.5

    def take(n):
        nonlocal buffer, read
        while len(buffer) < n:
            chunk = sock.recv(64 * 1024)
            if not chunk:
                raise SystemExit("the stream closed")
            buffer += chunk
            read += len(chunk)
            # Paced: the reader has taken `read` bytes by read / rate seconds after it began.
            ahead = began + read / (rate * 1e6) - time.monotonic()
            if ahead > 0:
                time.sleep(ahead)
        out, buffer = bytes(buffer[:n]), buffer[n:]
        return out

    while True:
        now = time.monotonic()
        if pinged_at is None and now >= next_ping:
            sock.sendall(b"\x89\x80" + b"\0\0\0\0")  # masked, empty, zero mask
            pinged_at = now
        first, second = take(2)
        length = second & 0x7F
        if length == 126:
            length = struct.unpack(">H", take(2))[0]
        elif length == 127:
            length = struct.unpack(">Q", take(8))[0]
        payload_left = length
        while payload_left > 0:
            n = min(payload_left, 1 << 20)
            take(n)
            payload_left -= n
        opcode = first & 0x0F
        if opcode == 0xA and pinged_at is not None:
            longest = max(longest, time.monotonic() - pinged_at)
            pongs += 1
            pinged_at, next_ping = None, time.monotonic() + 0.5
            continue
        wire += length
        if (opcode in (0, 1) and first & 0x80) or time.monotonic() - began > most:
            break
    seconds = time.monotonic() - began
    grown = (status_kib(pid, "VmHWM") - start_kib) // 1024
    print(f"longest_pong_ms={longest * 1000:.0f} pongs={pongs} wire_mb={wire / 1e6:.1f} seconds={seconds:.1f} "
          f"grown_mib={grown}")
    sock.close()


main()
