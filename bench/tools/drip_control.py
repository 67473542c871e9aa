#!/usr/bin/env python3
"""A fault tool for the fault script: a client of the server's local control socket that sends its
command one byte at a time.

  drip_control.py SOCKET INTERVAL SECONDS

Connects to the Unix socket SOCKET and sends "estado" and then spaces, one byte every INTERVAL
seconds and never a line end, for at most SECONDS; prints how many bytes it sent and whether the
server answered or closed the connection.
"""
import socket
import sys
import time


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    path, interval, seconds = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    command = b"estado" + b" " * 64
    end = time.monotonic() + seconds
    sent, answer, closed = 0, b"", False
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.connect(path)
        print("connected", flush=True)
        next_byte = time.monotonic()
        while time.monotonic() < end and not closed:
            if sent < len(command) and time.monotonic() >= next_byte:
                try:
                    s.send(command[sent:sent + 1])
                except OSError:
                    closed = True
                    break
                sent += 1
                next_byte += interval
            s.settimeout(max(0.05, min(next_byte, end) - time.monotonic()))
            try:
                chunk = s.recv(4096)
            except socket.timeout:
                continue
            except OSError:
                closed = True
                break
            if not chunk:
                closed = True
            answer += chunk
    print("sent %d bytes, answer %d bytes, closed by the server: %s"
          % (sent, len(answer), "yes" if closed else "no"), flush=True)


if __name__ == "__main__":
    main()
