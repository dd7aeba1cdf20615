"""The permessage-deflate settings the tests' python3-websockets clients offer, by name: plain (no
deflate), takeover, no_takeover (neither side keeps its context), window9 (the server's window at
2^9)."""
from websockets.extensions.permessage_deflate import ClientPerMessageDeflateFactory

VARIANTS = {
    "plain": None,
    "takeover": [ClientPerMessageDeflateFactory()],
    "no_takeover": [ClientPerMessageDeflateFactory(client_no_context_takeover=True, server_no_context_takeover=True)],
    "window9": [ClientPerMessageDeflateFactory(server_max_window_bits=9)],
}
