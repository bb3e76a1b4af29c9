"""A scripted GNU Rocket editor on a WebSocket, for the live page's tests: it
listens on 127.0.0.1, takes one page at a time, and speaks the editor's
framing (the page's greeting as a text message, everything else one binary
message a command), written here from the standard library alone (the
handshake, frames, the client's masking). Each wait is bounded."""
import base64
import hashlib
import os
import select
import socket
import struct
import time

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
PLAYER_GREETING = "hello, synctracker!"
EDITOR_GREETING = b"hello, demo!"
SET_KEY, DELETE_KEY, GET_TRACK, SET_ROW, PAUSE, SAVE_TRACKS = range(6)
TEXT, BINARY, CLOSE, PING, PONG = 1, 2, 8, 9, 10


def free_port():
    """A port of 127.0.0.1 free now (nothing listens on it until the editor does)."""
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def set_key(track, row, value, kind):
    return struct.pack(">BIIfB", SET_KEY, track, row, value, kind)


def set_key_bits(track, row, bits, kind):
    return struct.pack(">BIIIB", SET_KEY, track, row, bits, kind)


def delete_key(track, row):
    return struct.pack(">BII", DELETE_KEY, track, row)


def set_row(row):
    return struct.pack(">BI", SET_ROW, row)


def pause(paused):
    return struct.pack(">BB", PAUSE, 1 if paused else 0)


def read_track_file(path):
    """The keys of a track file: [(row, value, type)]."""
    with open(path, "rb") as file:
        data = file.read()
    count = struct.unpack_from("<i", data)[0]
    return [struct.unpack_from("<ifb", data, 8 + 9 * i) for i in range(count)]


class Connection:
    """One page's WebSocket, after the handshake."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""
        self.closed = False

    def _fill(self, deadline):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise TimeoutError("the page sent nothing in time")
        ready, _, _ = select.select([self.sock], [], [], remaining)
        if not ready:
            raise TimeoutError("the page sent nothing in time")
        chunk = self.sock.recv(65536)
        if not chunk:
            self.closed = True
            raise ConnectionError("the page closed the connection")
        self.buffer += chunk

    def _take(self, size, deadline):
        while len(self.buffer) < size:
            self._fill(deadline)
        taken, self.buffer = self.buffer[:size], self.buffer[size:]
        return taken

    def receive(self, timeout=10):
        """The next whole message: (opcode, payload); pings answered, close frames returned."""
        deadline = time.monotonic() + timeout
        parts, first_opcode = [], None
        while True:
            head = self._take(2, deadline)
            fin, opcode = head[0] & 0x80, head[0] & 0x0F
            if not head[1] & 0x80:
                raise AssertionError("a frame from the page is not masked")
            size = head[1] & 0x7F
            if size == 126:
                size = struct.unpack(">H", self._take(2, deadline))[0]
            elif size == 127:
                size = struct.unpack(">Q", self._take(8, deadline))[0]
            mask = self._take(4, deadline)
            payload = bytes(b ^ mask[i % 4] for i, b in enumerate(self._take(size, deadline)))
            if opcode == PING:
                self._send_frame(PONG, payload)
                continue
            if opcode == CLOSE:
                return CLOSE, payload
            if opcode != 0:
                first_opcode = opcode
            parts.append(payload)
            if fin:
                return first_opcode, b"".join(parts)

    def _send_frame(self, opcode, payload):
        size = len(payload)
        if size < 126:
            head = struct.pack(">BB", 0x80 | opcode, size)
        elif size < 65536:
            head = struct.pack(">BBH", 0x80 | opcode, 126, size)
        else:
            head = struct.pack(">BBQ", 0x80 | opcode, 127, size)
        self.sock.sendall(head + payload)

    def send(self, payload):
        """One binary message, as the editor sends each command."""
        self._send_frame(BINARY, payload)

    def send_text(self, text):
        self._send_frame(TEXT, text.encode())

    def close(self):
        if not self.closed:
            try:
                self._send_frame(CLOSE, struct.pack(">H", 1000))
            except OSError:
                pass
        self.closed = True
        self.sock.close()

    def wait_closed(self, timeout=10):
        """Until the page closes its side; its frames until then are passed over."""
        deadline = time.monotonic() + timeout
        try:
            while time.monotonic() < deadline:
                opcode, _ = self.receive(deadline - time.monotonic())
                if opcode == CLOSE:
                    return True
        except (ConnectionError, OSError):
            return True
        except TimeoutError:
            return False
        return False

    # The editor's side of the protocol.

    def greet(self, reply=EDITOR_GREETING):
        opcode, payload = self.receive()
        if (opcode, payload) != (TEXT, PLAYER_GREETING.encode()):
            raise AssertionError(f"the page's greeting: {opcode} {payload!r}")
        self.send(reply)

    def read_requests(self, count, timeout=20):
        """count GET_TRACK messages, each one binary message: the names asked for, in order."""
        names = []
        deadline = time.monotonic() + timeout
        while len(names) < count:
            opcode, payload = self.receive(deadline - time.monotonic())
            if opcode != BINARY or payload[0] != GET_TRACK:
                raise AssertionError(f"expected a track request, got {opcode} {payload[:16]!r}")
            length = struct.unpack_from(">I", payload, 1)[0]
            if len(payload) != 5 + length:
                raise AssertionError(f"a request is not one whole message: {payload!r}")
            names.append(payload[5:].decode())
        return names

    def rows_sent(self, timeout):
        """The rows the page reports over timeout seconds."""
        rows = []
        deadline = time.monotonic() + timeout
        while True:
            try:
                opcode, payload = self.receive(max(0.01, deadline - time.monotonic()))
            except TimeoutError:
                return rows
            if opcode == BINARY and payload[0] == SET_ROW and len(payload) == 5:
                rows.append(struct.unpack_from(">I", payload, 1)[0])
            if time.monotonic() > deadline:
                return rows


class Editor:
    """Listens on 127.0.0.1:port; accept() takes the next page."""

    def __init__(self, port):
        self.port = port
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", port))
        self.server.listen(4)

    def accept(self, timeout=15):
        ready, _, _ = select.select([self.server], [], [], timeout)
        if not ready:
            raise TimeoutError(f"no page connected to port {self.port} within {timeout} s")
        sock, _ = self.server.accept()
        sock.settimeout(10)
        request = b""
        while b"\r\n\r\n" not in request:
            chunk = sock.recv(4096)
            if not chunk or len(request) > 16384:
                raise AssertionError(f"not a WebSocket handshake: {request!r}")
            request += chunk
        headers = {}
        for line in request.split(b"\r\n")[1:]:
            if b":" in line:
                name, value = line.split(b":", 1)
                headers[name.strip().lower()] = value.strip()
        key = headers.get(b"sec-websocket-key")
        if headers.get(b"upgrade", b"").lower() != b"websocket" or not key:
            raise AssertionError(f"not a WebSocket handshake: {request!r}")
        accept = base64.b64encode(hashlib.sha1(key + GUID).digest())
        sock.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
        sock.setblocking(True)
        return Connection(sock)

    def close(self):
        self.server.close()


def show_tracks(source):
    """The show's tracks as the repository holds them: {name: keys}."""
    folder = os.path.join(source, "data", "science")
    return {entry[len("sync_"):-len(".track")]: read_track_file(os.path.join(folder, entry))
            for entry in sorted(os.listdir(folder)) if entry.startswith("sync_") and entry.endswith(".track")}
