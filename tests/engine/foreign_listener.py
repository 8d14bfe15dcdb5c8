#!/usr/bin/python3
# A program other than the helper, listening on the helper's port as a hostile local program
# would. Usage: foreign_listener.py MODE PORT. It prints "listening" once it accepts, then for
# every connection "request <request line>" for each request that reaches it and
# "received <n>" for every piece of data. Modes, what it sends on each connection:
#   drip     one byte a second, for as long as the connection lasts
#   flood    a reply whose body never ends
#   headers  a reply whose header lines never end
#   answer   helper-like replies, chunked: keys for "/get-keys", "OK" for anything else
import base64
import os
import socket
import sys
import threading
import time

MODE, PORT = sys.argv[1], int(sys.argv[2])
KEYS = b'{"OIK":"%s","OOT":"%s"}' % tuple(
    base64.b64encode(os.urandom(32)).rstrip(b"=") for _ in range(2))
lock = threading.Lock()


def say(text):
    with lock:
        print(text, flush=True)


def chunked(body):
    return (b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
            b"%x\r\n%s\r\n0\r\n\r\n" % (len(body), body))


def serve(conn):
    data = b""
    try:
        while True:
            if MODE == "drip":
                conn.settimeout(1.0)
            try:
                piece = conn.recv(65536)
            except socket.timeout:
                conn.sendall(b"H")
                continue
            if not piece:
                return
            say("received %d" % len(piece))
            data += piece
            if b"\r\n\r\n" not in data:
                continue
            say("request " + data.split(b"\r\n", 1)[0].decode("latin-1"))
            if MODE == "flood":
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n")
                while True:
                    conn.sendall(b"x" * 65536)
            if MODE == "headers":
                conn.sendall(b"HTTP/1.1 200 OK\r\n")
                while True:
                    conn.sendall(b"X-Pad: " + b"y" * 1000 + b"\r\n")
            if MODE == "answer":
                conn.sendall(chunked(KEYS if b"/get-keys" in data.split(b"\r\n", 1)[0] else b"OK"))
                return
    except OSError:
        return
    finally:
        conn.close()


def main():
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", PORT))
    server.listen(16)
    say("listening")
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
