#!/usr/bin/env python3
"""A stand-in file server on 127.0.0.1:1024 for the client tests.

canned REQUEST_LENGTH REPLY_HEX
    Serves one connection: waits for REQUEST_LENGTH bytes, sends the reply bytes (REPLY_HEX
    "close" drops the connection instead, "silent" sends nothing), then reads until the
    client closes. Prints the hex of every byte received and exits.
size-echo
    Serves any number of connections at once. Answers command 16 (size) with the length
    of the file name; ends a connection on command 19. Runs until killed.
Prints "ready" once it listens.
"""
import socket
import sys
import threading
import time


def listen():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    # The port is machine-wide: another test run may hold it for a while.
    for attempt in range(600):
        try:
            server.bind(("127.0.0.1", 1024))
            break
        except OSError:
            if attempt == 599:
                raise
            time.sleep(0.1)
    server.listen(8)
    print("ready", flush=True)
    return server


def receive(conn):
    try:
        return conn.recv(65536)
    except ConnectionResetError:
        return b""


def canned(request_length, reply):
    server = listen()
    conn, _ = server.accept()
    received = b""
    while len(received) < request_length:
        chunk = receive(conn)
        if not chunk:
            break
        received += chunk
    if reply != "close":
        if len(received) >= request_length and reply != "silent":
            try:
                conn.sendall(bytes.fromhex(reply))
            except (BrokenPipeError, ConnectionResetError):
                pass
        while True:
            chunk = receive(conn)
            if not chunk:
                break
            received += chunk
    conn.close()
    print(received.hex(), flush=True)


def serve_size_echo(conn):
    reader = conn.makefile("rb")
    while True:
        code = reader.readline()
        if not code or code.strip() == b"19":
            break
        if code.strip() == b"16":
            name = reader.readline().rstrip(b"\n")
            conn.sendall(b"%d\n" % len(name))
    conn.close()


def size_echo():
    server = listen()
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve_size_echo, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    if sys.argv[1] == "canned":
        canned(int(sys.argv[2]), sys.argv[3])
    else:
        size_echo()
