#!/usr/bin/env python3
"""An outside client of "/assets/stream" that counts what crosses the wire.

    stream_probe.py PORT

Opens the stream twice, once asking for permessage-deflate and once not, and reads the first
message of each: its bytes on the wire (frame payloads) and its text, which must list the same assets.
Then, on the deflating connection, creates one asset and measures how long after its answer a
message that holds it has arrived and been inflated, each frame as it comes, beside a GET
"/assets" of the same collection (how a client without the stream would see it). Prints one line
of key=value pairs. Talks to 127.0.0.1 only;
every read has a time limit.
"""
import base64
import http.client
import json
import os
import socket
import struct
import sys
import time
import zlib

LIMIT = 120  # seconds any one read may take


class Stream:
    def __init__(self, port, deflate):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=LIMIT)
        key = base64.b64encode(os.urandom(16)).decode()
        request = (f"GET /assets/stream HTTP/1.1\r\nHost: localhost:{port}\r\nUpgrade: websocket\r\n"
                   f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n")
        if deflate:
            request += "Sec-WebSocket-Extensions: permessage-deflate\r\n"
        self.sock.sendall((request + "\r\n").encode())
        self.buffer, self.at = bytearray(), 0
        while b"\r\n\r\n" not in self.buffer:
            self._fill()
        head, rest = bytes(self.buffer).split(b"\r\n\r\n", 1)
        self.buffer, self.at = bytearray(rest), 0
        head = head.decode("latin-1").lower()
        if " 101 " not in head.split("\r\n")[0]:
            raise SystemExit("no websocket upgrade: " + head)
        self.deflating = "permessage-deflate" in head
        self.inflater = zlib.decompressobj(-15)

    def _fill(self):
        chunk = self.sock.recv(1 << 20)
        if not chunk:
            raise SystemExit("the stream closed")
        # Read bytes are dropped only now and then: a message of many megabytes comes in
        # thousands of frames, and dropping each frame's bytes would copy the rest every time.
        if self.at > (1 << 22):
            del self.buffer[:self.at]
            self.at = 0
        self.buffer += chunk

    def _take(self, n):
        while len(self.buffer) - self.at < n:
            self._fill()
        out = bytes(self.buffer[self.at:self.at + n])
        self.at += n
        return out

    def frames(self):
        """The frames of the next text message as they arrive: (payload, compressed, last)."""
        compressed = None
        while True:
            first, second = self._take(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack("!H", self._take(2))[0]
            elif length == 127:
                length = struct.unpack("!Q", self._take(8))[0]
            data = self._take(length)
            if first & 0x0F >= 8:  # a control frame between the frames of a message
                continue
            if compressed is None:
                compressed = bool(first & 0x40)
            yield data, compressed, bool(first & 0x80)
            if first & 0x80:
                return

    def chunks(self):
        """The text of the next message in chunks, each inflated as its frame arrives (as a
        client that reads as it receives does), with its frame's bytes on the wire."""
        for data, compressed, last in self.frames():
            if compressed:
                yield len(data), self.inflater.decompress(data + (b"\x00\x00\xff\xff" if last else b""))
            else:
                yield len(data), data

    def message(self):
        """The next text message: (bytes of its frame payloads on the wire, its text)."""
        wire, text = 0, []
        for length, chunk in self.chunks():
            wire += length
            text.append(chunk)
        return wire, b"".join(text).decode()

    def holds(self, needle):
        """Whether the next message holds `needle` (bytes), read to its end."""
        found, tail = False, b""
        for _, chunk in self.chunks():
            found = found or needle in tail + chunk[:len(needle)] or needle in chunk
            tail = chunk[-len(needle):]
        return found


def create(port):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=LIMIT)
    seed = {"type": "SEEDED_ASSET",
            "asset": {"application": {"id": "app-1", "name": "VS_CODE", "version": "1.0.0", "platform": "LINUX",
                                      "onboarded": True, "privacy": "OPEN"},
                      "format": {"fragment": {"string": {"raw": "The last save, seen on the stream."}}}}}
    connection.request("POST", "/assets/create", json.dumps(seed), {"Content-Type": "application/json"})
    answer = connection.getresponse()
    body = answer.read()
    if answer.status != 200:
        raise SystemExit(f"creation answered {answer.status}")
    return json.loads(body)["id"], time.monotonic()


def main():
    port = int(sys.argv[1])
    plain = Stream(port, deflate=False)
    plain_wire, plain_text = plain.message()
    plain.sock.close()
    deflated = Stream(port, deflate=True)
    deflated_wire, deflated_text = deflated.message()
    # The same assets in the same order; the relative times in them may have moved on meanwhile.
    ids = lambda text: [asset["id"] for asset in json.loads(text)["iterable"]]
    if ids(deflated_text) != ids(plain_text):
        raise SystemExit("the two clients were sent different collections")
    asset, answered = create(port)
    while not deflated.holds(asset.encode()):
        pass
    seen = time.monotonic() - answered
    deflated.sock.close()
    # The baseline: a client without the stream fetches the whole listing after each save.
    started = time.monotonic()
    listing = http.client.HTTPConnection("127.0.0.1", port, timeout=LIMIT)
    listing.request("GET", "/assets")
    listing.getresponse().read()
    fetched = time.monotonic() - started
    print(f"negotiated={int(deflated.deflating)} plain_bytes={plain_wire} deflated_bytes={deflated_wire} "
          f"text_bytes={len(plain_text.encode())} last_save_seen_s={seen:.3f} listing_fetch_s={fetched:.3f}")


if __name__ == "__main__":
    main()
