#!/usr/bin/env python3
"""A stand-in file server on 127.0.0.1:1024 for the client tests.

canned REQUEST_LENGTH REPLY_HEX
    Serves one connection: waits for REQUEST_LENGTH bytes, sends the reply bytes (REPLY_HEX
    "close" drops the connection instead, "silent" sends nothing), then reads until the
    client closes. Prints the hex of every byte received and exits.
size-echo
    Serves any number of connections at once. Answers command 16 (size) with the length
    of the file name; ends a connection on command 19. Runs until killed.
files
    Serves any number of connections, one after the other, and really acts: copies a file
    (7; the status, 8, then tells the outcome: error 8 when the copy failed), renames without
    replacing (9), removes a file, a link or a whole folder (5), makes folders (10) and empty
    files (18); a connection ends on 19. Prints each command with its fields as one line.
    Runs until killed.
Prints "ready" once it listens.
"""
import os
import shutil
import socket
import sys
import threading


def listen():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    # Started only in a network of the test's own, where the port is free.
    server.bind(("127.0.0.1", 1024))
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


def acting(action):
    try:
        action()
        return 1
    except OSError:
        return 0


def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    else:
        os.unlink(path)


def rename(old, new):
    if os.path.lexists(new):
        raise FileExistsError(new)
    os.rename(old, new)


def copy(source, destination):
    shutil.copyfile(source, destination)
    shutil.copymode(source, destination)


def serve_files(conn):
    reader = conn.makefile("rb")
    line = lambda: reader.readline().rstrip(b"\n").decode()
    status = (0, 0, 1)
    while True:
        code = line()
        if not code or code == "19":
            break
        fields = {"5": 2, "7": 3, "8": 0, "9": 2, "10": 1, "18": 1}.get(code)
        if fields is None:
            break
        args = [line() for _ in range(fields)]
        print(" ".join([code] + args), flush=True)
        if code == "7":
            ok = acting(lambda: copy(args[0], args[1]))
            status = (0, os.path.getsize(args[1]), 1) if ok else (8, 0, 1)
            continue
        if code == "8":
            reply = status
        elif code == "5":
            reply = (acting(lambda: remove(args[0])),)
        elif code == "9":
            reply = (acting(lambda: rename(args[0], args[1])),)
        elif code == "10":
            reply = (acting(lambda: os.makedirs(args[0], exist_ok=True)),)
        else:
            reply = (acting(lambda: open(args[0], "ab").close()),)
        conn.sendall(b"".join(b"%d\n" % value for value in reply))
    conn.close()


def files():
    server = listen()
    while True:
        conn, _ = server.accept()
        serve_files(conn)


if __name__ == "__main__":
    if sys.argv[1] == "canned":
        canned(int(sys.argv[2]), sys.argv[3])
    elif sys.argv[1] == "files":
        files()
    else:
        size_echo()
