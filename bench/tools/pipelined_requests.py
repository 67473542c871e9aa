#!/usr/bin/env python3
"""A load tool for the fault script: clients that pipeline a second request behind a first one.

  pipelined_requests.py PORT CLIENTS SOURCE

Each client (all at once, from the loopback address SOURCE) connects, sends an AcceptBill call,
sends a GetTotal call 2 ms later on the same connection without waiting for the first answer, and
reads until the server closes or 15 s pass. Prints one line: how many clients got the complete first
response (status line, headers and the whole announced body), how many of those got the second one
too, and how many got a reset or nothing complete.
"""
import collections
import socket
import sys
import threading
import time

READ_SECONDS = 15


def soap_request(body):
    envelope = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">'
                "<s:Body>%s</s:Body></s:Envelope>" % body).encode()
    return (b"POST /soap/IVantelWebService HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            b"Content-Type: text/xml; charset=utf-8\r\nContent-Length: %d\r\n\r\n" % len(envelope)) + envelope


def complete_responses(data):
    """How many complete responses with a Content-Length the bytes hold, in order."""
    count = 0
    while True:
        end = data.find(b"\r\n\r\n")
        if end < 0 or not data.startswith(b"HTTP/"):
            return count
        length = None
        for line in data[:end].split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        if length is None or len(data) < end + 4 + length:
            return count
        count += 1
        data = data[end + 4 + length:]


def client(port, source, index, barrier, results):
    first = soap_request("<AcceptBill><Empregado>1</Empregado><Mesa>%d</Mesa><Lugar>1</Lugar>"
                         "<TipoPagamento>1</TipoPagamento><VD>0</VD><Nome>Pipelined</Nome>"
                         "<Contribuinte>123</Contribuinte></AcceptBill>" % (index + 1))
    second = soap_request("<GetTotal><Mesa>7</Mesa><Lugar>2</Lugar></GetTotal>")
    received = b""
    outcome = "nothing"
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=READ_SECONDS, source_address=(source, 0)) as s:
            barrier.wait(timeout=READ_SECONDS)
            s.sendall(first)
            time.sleep(0.002)
            s.sendall(second)
            deadline = time.monotonic() + READ_SECONDS
            outcome = "open"
            while time.monotonic() < deadline:
                s.settimeout(max(0.1, deadline - time.monotonic()))
                chunk = s.recv(65536)
                if not chunk:
                    outcome = "closed"
                    break
                received += chunk
                if complete_responses(received) >= 2:
                    outcome = "answered"
                    break
    except ConnectionResetError:
        outcome = "reset"
    except socket.timeout:
        outcome = "open"
    except (OSError, threading.BrokenBarrierError):
        outcome = "error"
    results[index] = (complete_responses(received), outcome)


def main():
    if len(sys.argv) != 4 or not sys.argv[3].startswith("127."):
        raise SystemExit(__doc__)
    port, clients, source = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    barrier = threading.Barrier(clients)
    results = [(0, "nothing")] * clients
    threads = [threading.Thread(target=client, args=(port, source, i, barrier, results)) for i in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    first = sum(1 for n, _ in results if n >= 1)
    both = sum(1 for n, _ in results if n >= 2)
    reset = sum(1 for n, o in results if n == 0 and o == "reset")
    other = clients - first - reset
    ends = collections.Counter(o for n, o in results if n >= 1)
    print("complete first response %d of %d (second answered too %d; then closed %d, reset %d, left open %d), "
          "ECONNRESET before a complete response %d, nothing complete %d"
          % (first, clients, both, ends["closed"], ends["reset"], ends["open"], reset, other))


if __name__ == "__main__":
    main()
