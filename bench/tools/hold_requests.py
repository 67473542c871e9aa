#!/usr/bin/env python3
"""A load tool for the fault script: opens connections to a loopback port, sends each the start of a
request that it never finishes, and holds them.

  hold_requests.py PORT COUNT SECONDS SOURCES MODE [SIZE]

  SOURCES  the loopback source addresses, comma-separated; connections take them in turn
  MODE     body SIZE     a POST announcing Content-Length SIZE and sending all of it but 64 KiB
           headers SIZE  a GET whose header section grows to SIZE bytes and never ends
           headerlines SIZE  the same in header lines of three bytes (":" and the line end)
           chunkext SIZE a chunked POST of SIZE bytes of one-byte chunks, each with a 1000-byte
                         extension, never ending
           line          one request line, nothing more

Every connection is opened without waiting for the others (one the server has not accepted within
10 s is given up), sent its bytes as fast as the server takes them (for at most 25 s), and then all
are held for SECONDS more. Prints one line: how many connections opened, got all their bytes out,
were closed by the server (and when, counted from the start), were reset, and were answered (with
the status lines seen). Loopback only; ends by itself after at most 25 s + SECONDS.
"""
import collections
import errno
import resource
import selectors
import socket
import sys
import time

UNSENT_BODY_BYTES = 64 * 1024
CONNECT_WAIT_SECONDS = 10
SEND_SECONDS = 25


def payload(mode, size):
    if mode == "body":
        head = ("POST /soap/IVantelWebService HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                "Content-Type: text/xml; charset=utf-8\r\nContent-Length: %d\r\n\r\n" % size).encode()
        return head + b" " * max(0, size - UNSENT_BODY_BYTES)
    if mode == "headers":
        text = bytearray(b"GET /wsdl/IVantelWebService HTTP/1.1\r\nHost: 127.0.0.1\r\n")
        n = 0
        while len(text) < size:
            line = b"X-Filler-%05d: " % n
            room = size - len(text) - len(line) - 2
            text += line + b"a" * max(1, min(1000, room)) + b"\r\n"
            n += 1
        return bytes(text)
    if mode == "headerlines":
        head = b"GET /wsdl/IVantelWebService HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        return head + b":\r\n" * max(0, (size - len(head)) // 3)
    if mode == "chunkext":
        head = (b"POST /soap/IVantelWebService HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                b"Content-Type: text/xml; charset=utf-8\r\nTransfer-Encoding: chunked\r\n\r\n")
        chunk = b"1;" + b"x" * 1000 + b"\r\nA\r\n"
        return head + chunk * max(1, (size - len(head)) // len(chunk))
    if mode == "line":
        return b"GET /wsdl/IVantelWebService HTTP/1.1\r\n"
    raise SystemExit("hold_requests: unknown mode " + mode)


def is_loopback(address):
    return address.startswith("127.")


class Connection:
    def __init__(self, sock):
        self.sock = sock
        self.sent = 0
        self.connected = False
        self.closed_at = None
        self.reset = False
        self.status = None


def main():
    if len(sys.argv) < 6:
        raise SystemExit(__doc__)
    port, count, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
    sources = sys.argv[4].split(",")
    mode = sys.argv[5]
    size = int(sys.argv[6]) if len(sys.argv) > 6 else 0
    if not all(is_loopback(s) for s in sources):
        raise SystemExit("hold_requests: loopback source addresses only")
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = count + 64
    if soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(wanted, hard), hard))

    data = memoryview(payload(mode, size))
    start = time.monotonic()
    end = start + SEND_SECONDS + seconds
    sending_ended = None
    selector = selectors.DefaultSelector()
    connections = []
    for i in range(count):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            sock.bind((sources[i % len(sources)], 0))
            sock.setblocking(False)
            code = sock.connect_ex(("127.0.0.1", port))
        except OSError:
            sock.close()
            continue
        if code not in (0, errno.EINPROGRESS):
            sock.close()
            continue
        c = Connection(sock)
        connections.append(c)
        selector.register(sock, selectors.EVENT_READ | selectors.EVENT_WRITE, c)

    def read_status(c):
        """Keeps the status line of an answer the server sent before it dropped the connection."""
        try:
            chunk = c.sock.recv(65536)
        except OSError:
            return
        if chunk and c.status is None:
            c.status = chunk.split(b"\r\n", 1)[0].decode("latin-1")[:40]

    def finish(c, reset=False):
        c.closed_at = time.monotonic() - start
        c.reset = reset
        selector.unregister(c.sock)

    while True:
        now = time.monotonic()
        if now >= end:
            break
        for key, events in selector.select(timeout=min(0.2, end - now)):
            c = key.data
            if c.closed_at is not None:
                continue
            if not c.connected and events & selectors.EVENT_WRITE:
                error = c.sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR)
                if error != 0:
                    finish(c)
                    continue
                c.connected = True
            if events & selectors.EVENT_READ:
                try:
                    chunk = c.sock.recv(65536)
                except ConnectionResetError:
                    finish(c, True)
                    continue
                except BlockingIOError:
                    chunk = None
                if chunk == b"":
                    finish(c)
                    continue
                if chunk and c.status is None:
                    c.status = chunk.split(b"\r\n", 1)[0].decode("latin-1")[:40]
            if c.closed_at is None and c.connected and events & selectors.EVENT_WRITE:
                if c.sent < len(data):
                    try:
                        c.sent += c.sock.send(data[c.sent:c.sent + 262144])
                    except BlockingIOError:
                        pass
                    except (BrokenPipeError, ConnectionResetError):
                        read_status(c)
                        finish(c, True)
                        continue
                if c.sent >= len(data):
                    selector.modify(c.sock, selectors.EVENT_READ, c)
        # connections still waiting for the server to accept them past the wait are given up
        if time.monotonic() - start > CONNECT_WAIT_SECONDS:
            for c in connections:
                if not c.connected and c.closed_at is None:
                    finish(c)
        # the hold starts once every connection has sent all it will, or once sending has taken too long
        if sending_ended is None:
            now = time.monotonic()
            busy = any(c.closed_at is None and c.sent < len(data) for c in connections)
            if not busy or now - start > SEND_SECONDS:
                sending_ended = now - start
                end = now + seconds

    opened = sum(1 for c in connections if c.connected)
    full = sum(1 for c in connections if c.sent >= len(data))
    closed = [c.closed_at for c in connections if c.connected and c.closed_at is not None and not c.reset]
    resets = sum(1 for c in connections if c.connected and c.reset)
    statuses = collections.Counter(c.status for c in connections if c.status)
    for c in connections:
        c.sock.close()
    when = " (first after %.1f s, last after %.1f s)" % (min(closed), max(closed)) if closed else ""
    answered = ", ".join("%dx %s" % (n, s) for s, n in statuses.most_common()) or "none"
    print("opened %d of %d, sent in full %d (sending ended after %.1f s), closed by the server %d%s, reset %d, "
          "answered: %s" % (opened, count, full, sending_ended or 0.0, len(closed), when, resets, answered))


if __name__ == "__main__":
    main()
