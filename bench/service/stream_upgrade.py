"""The "/assets/stream" upgrade of the bench's raw websocket clients (imported, not run)."""
import base64
import os
import socket


def open_stream(port, deflate, limit):
    """Connects to 127.0.0.1:PORT and upgrades to "/assets/stream", offering permessage-deflate
    when `deflate`; every read then has `limit` seconds. Returns the socket and the bytes read past
    the answer's head; exits when the answer is no upgrade."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=limit)
    key = base64.b64encode(os.urandom(16)).decode()
    request = (f"GET /assets/stream HTTP/1.1\r\nHost: localhost:{port}\r\nUpgrade: websocket\r\n"
               f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n")
    if deflate:
        request += "Sec-WebSocket-Extensions: permessage-deflate\r\n"
    sock.sendall((request + "\r\n").encode())
    buffer = bytearray()
    while b"\r\n\r\n" not in buffer:
        chunk = sock.recv(4096)
        if not chunk:
            raise SystemExit("the service closed the connection before its answer")
        buffer += chunk
    head, rest = bytes(buffer).split(b"\r\n\r\n", 1)
    if not head.startswith(b"HTTP/1.1 101"):
        raise SystemExit(f"no websocket upgrade: {head[:80]!r}")
    return sock, bytearray(rest)
