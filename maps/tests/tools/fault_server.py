#!/usr/bin/env python3
"""A loopback HTTPS server that misbehaves on purpose, for what nginx will not do.

fault_server.py CERT KEY ROOT  -- serves files of ROOT on 127.0.0.1 at a free port, prints
the port on one line, and ends by itself after a while. The first path segment picks the
fault, the rest names the file:
  /cut/...       announces the whole length, sends half and closes
  /stall/...     sends the head and a little of the body, then nothing
  /from0/...     answers every request 206 from byte 0 with the whole file
  /oversize/...  sends the file and then more bytes without end
  /endless/...   sends bytes without end (a catalog that never stops)
  /tiny/...      sends the whole file, one byte per TLS record
  /silent/...    reads the request and answers nothing at all
  /trickle/...   announces the whole length, then sends two bytes a second
"""
import os
import socket
import ssl
import sys
import threading
import time

LIFETIME = 120  # seconds: the server never outlives a test run
STALL = 30


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None, {}
        data += chunk
    head = data.split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")
    path = head[0].split(" ")[1]
    headers = {}
    for line in head[1:]:
        k, _, v = line.partition(":")
        headers[k.strip().lower()] = v.strip()
    return path, headers


def serve(conn, root):
    try:
        path, headers = read_request(conn)
        if path is None:
            return
        fault, _, rest = path.lstrip("/").partition("/")
        name = os.path.join(root, rest)
        if fault == "endless":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n")
            deadline = time.time() + STALL
            conn.sendall(b'{"built":"2030-01-01","regions":[')
            while time.time() < deadline:
                conn.sendall(b" " * 65536)
            return
        if fault == "silent":
            time.sleep(STALL)
            return
        try:
            body = open(name, "rb").read()
        except OSError:
            conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return
        n = len(body)
        if fault == "cut":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % n)
            conn.sendall(body[: n // 2])
        elif fault == "stall":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % n)
            conn.sendall(body[:1000])
            time.sleep(STALL)
        elif fault == "tiny":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % n)
            for i in range(n):
                conn.sendall(body[i:i + 1])
        elif fault == "trickle":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % n)
            deadline = time.time() + STALL
            at = 0
            while time.time() < deadline and at < n:
                conn.sendall(body[at:at + 1])
                at += 1
                time.sleep(0.5)
        elif fault == "from0":
            conn.sendall(b"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-%d/%d\r\n"
                         b"Content-Length: %d\r\nConnection: close\r\n\r\n" % (n - 1, n, n))
            conn.sendall(body)
        elif fault == "oversize":
            conn.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
            conn.sendall(body)
            deadline = time.time() + STALL
            while time.time() < deadline:
                conn.sendall(b"\0" * 65536)
        else:
            conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
    except (OSError, ssl.SSLError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    cert, key, root = sys.argv[1:4]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    threading.Timer(LIFETIME, lambda: os._exit(0)).start()
    while True:
        raw, _ = listener.accept()
        raw.settimeout(STALL + 5)
        try:
            conn = context.wrap_socket(raw, server_side=True)
        except (OSError, ssl.SSLError):
            raw.close()
            continue
        threading.Thread(target=serve, args=(conn, root), daemon=True).start()


if __name__ == "__main__":
    main()
