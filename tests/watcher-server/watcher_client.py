#!/usr/bin/python3
"""A watcher-server client written apart from the C++ code, as a remote tool
would be: it reads the server's TCP stream with plain sockets.

usage: watcher_client.py MODE PORT [ARGS]
  stream PORT OUT         connect, then read the byte count from standard input,
                          read that many bytes of the stream (bounded wait), or
                          what comes before the server closes, and write them to
                          OUT; a notice of the server ("!reason\n" before a record)
                          is no stream data: "notice REASON" is printed instead
  full PORT               21 connections: 20 get the speed text, the last nothing
  refused PORT            the connection ends without a byte
  slow PORT               one client that never reads until the test says "go" on
                          standard input (once the server has cut it) ends; the
                          other, reading all along, goes on: "reader ok" is
                          printed, and it stays connected until "bye"

Exit status 0 when the mode's expectation held; the reason otherwise on stderr.
"""
import socket
import sys
import threading
import time

BOUND = 20.0  # seconds: generous bound of every wait


def connect(port, rcvbuf=None):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    s.connect(("127.0.0.1", port))
    s.settimeout(BOUND)
    return s


def read_count(s, count):
    data = bytearray()
    deadline = time.monotonic() + BOUND
    while len(data) < count and time.monotonic() < deadline:
        chunk = s.recv(min(65536, count - len(data)))
        if not chunk:
            break
        data += chunk
    return bytes(data)


def read_to_end(s):
    """Everything until the server closes; None when it never does."""
    data = bytearray()
    deadline = time.monotonic() + BOUND
    while time.monotonic() < deadline:
        try:
            chunk = s.recv(65536)
        except ConnectionResetError:
            return bytes(data)
        if not chunk:
            return bytes(data)
        data += chunk
    return None


def fail(why):
    sys.stderr.write(why + "\n")
    return 1


EVENT_CLAS = (0x40, 0x41)  # a card event record; 0x41: a CRC ends it
EVENT_HEADER = 7           # CLA ID CP SW(2) LEN(2)
NOTICE_MAX = 64            # a notice's bytes, its line end included


class StreamCutter:
    """Cuts a server's stream into its data (the speed text and whole card
    event records) and the notices that stand before a record."""

    def __init__(self):
        self.pending = bytearray()
        self.data = bytearray()
        self.notices = []
        self.speed_done = False

    def feed(self, chunk):
        self.pending += chunk
        while self.step():
            pass

    def step(self):
        p = self.pending
        if not p:
            return False
        if not self.speed_done and p[:1].isdigit():
            digits = len(p) - len(p.lstrip(b"0123456789"))
            if digits == len(p):
                return False  # the text may go on
            return self.take_data(digits, True)
        if p[0] == ord("!"):
            end = p.find(b"\n", 0, NOTICE_MAX)
            if end < 0:
                return False
            self.notices.append(bytes(p[1:end]).decode("ascii", "replace"))
            del p[:end + 1]
            return True
        if p[0] in EVENT_CLAS and len(p) >= EVENT_HEADER:
            size = EVENT_HEADER + (p[5] << 8 | p[6]) + (2 if p[0] == 0x41 else 0)
            return len(p) >= size and self.take_data(size, True)
        if p[0] in EVENT_CLAS:
            return False
        return self.take_data(1, True)  # out of step: the byte is kept as it came

    def take_data(self, size, speed_done):
        self.data += self.pending[:size]
        del self.pending[:size]
        self.speed_done = speed_done
        return True


def stream(port, out):
    s = connect(port)
    # The test learns the count from the board once the scan has run; the
    # server holds the bytes for the client meanwhile.
    count = int(sys.stdin.readline())
    cutter = StreamCutter()
    deadline = time.monotonic() + BOUND
    closed = False
    while len(cutter.data) < count and time.monotonic() < deadline:
        # Never past the count: what follows it is not this read's.
        want = count - len(cutter.data) - len(cutter.pending)
        try:
            chunk = s.recv(min(65536, max(want, 1)))
        except ConnectionResetError:
            chunk = b""
        if not chunk:
            closed = True
            break
        cutter.feed(chunk)
    data = bytes(cutter.data) + bytes(cutter.pending)
    with open(out, "wb") as f:
        f.write(data)
    for notice in cutter.notices:
        print("notice " + notice, flush=True)
    if len(data) == count or (closed and cutter.notices):
        return 0
    return fail("got %d of %d bytes" % (len(data), count))


def full(port):
    served = [connect(port) for _ in range(20)]
    # The server accepts in order: wait until the 20 have their speed text.
    for i, s in enumerate(served):
        text = read_count(s, 1)
        if not text.isdigit():
            return fail("client %d got %r" % (i + 1, text))
    extra = connect(port)
    rest = read_to_end(extra)
    if rest is None:
        return fail("the 21st connection stayed open")
    if rest:
        return fail("the 21st connection got %r" % rest)
    return 0


def refused(port):
    rest = read_to_end(connect(port))
    if rest is None:
        return fail("the connection stayed open")
    return 0 if not rest else fail("got %r" % rest)


def slow(port):
    stuck = connect(port, rcvbuf=4096)
    reader = connect(port)
    counted = [0]
    reading = threading.Thread(target=keep_reading, args=(reader, counted), daemon=True)
    reading.start()
    # The test tells when the server has let the stuck client go; it never read
    # a byte before.
    if sys.stdin.readline().strip() != "go":
        return fail("no go")
    if read_to_end(stuck) is None:
        return fail("the stuck client was never cut")
    at_end = counted[0]
    deadline = time.monotonic() + BOUND
    while counted[0] < at_end + 200000 and time.monotonic() < deadline and reading.is_alive():
        time.sleep(0.01)
    if counted[0] < at_end + 200000:
        return fail("the reader stopped after the cut (%d bytes)" % (counted[0] - at_end))
    # The reader stays connected until the test has looked at the server.
    print("reader ok", flush=True)
    if sys.stdin.readline().strip() != "bye":
        return fail("no bye")
    return 0


def keep_reading(s, counted):
    while True:
        try:
            chunk = s.recv(65536)
        except OSError:
            return
        if not chunk:
            return
        counted[0] += len(chunk)


def main(argv):
    mode, port = argv[1], int(argv[2])
    if mode == "stream":
        return stream(port, argv[3])
    if mode == "full":
        return full(port)
    if mode == "refused":
        return refused(port)
    if mode == "slow":
        return slow(port)
    return fail("unknown mode " + mode)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
