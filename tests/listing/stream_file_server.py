#!/usr/bin/env python3
"""A file server on 127.0.0.1:1024 that serves the requests of the file streams on real files:
16 (size), 17 (can be opened), 14 (read), 15 (write), 5 (remove), 18 (create file), 19 (quit). Sizes and offsets are sent as
they are, also when they do not fit 32 bits. Prints "ready" once it listens, then one line
"read PATH OFFSET" or "write PATH OFFSET" per data request; runs until killed.
"""
import os
import socket
import threading


def serve(conn):
    reader = conn.makefile("rb")

    def line():
        text = reader.readline()
        if not text.endswith(b"\n"):
            raise EOFError
        return text[:-1]

    def number():
        return int(line())

    def name():
        return os.fsdecode(line())

    try:
        while True:
            code = number()
            if code == 19:
                break
            if code == 16:
                path = name()
                size = os.path.getsize(path) if os.path.isfile(path) else -1
                conn.sendall(b"%d\n" % size)
            elif code == 17:
                path, read_only = name(), number()
                usable = os.path.isfile(path) if read_only else os.path.isdir(os.path.dirname(path) or ".")
                conn.sendall(b"%d\n" % (1 if usable else 0))
            elif code == 14:
                path, offset, wanted = name(), number(), number()
                print("read %s %d" % (path, offset), flush=True)
                with open(path, "rb") as f:
                    f.seek(offset)
                    data = f.read(wanted)
                remaining = max(0, os.path.getsize(path) - offset - len(data))
                conn.sendall(b"%d\n%d\n" % (remaining, len(data)) + data)
            elif code == 15:
                path, offset, length = name(), number(), number()
                print("write %s %d" % (path, offset), flush=True)
                data = reader.read(length)
                with open(path, "r+b" if os.path.exists(path) else "wb") as f:
                    f.seek(offset)
                    f.write(data)
                conn.sendall(b"%d\n" % len(data))
            elif code == 5:
                path, _to_trash = name(), number()
                try:
                    os.remove(path)
                    done = 1
                except OSError:
                    done = 0
                conn.sendall(b"%d\n" % done)
            elif code == 18:
                path = name()
                with open(path, "ab"):
                    pass
                conn.sendall(b"1\n")
            else:
                break
    except (EOFError, ValueError, OSError):
        pass
    conn.close()


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 1024))
    server.listen(8)
    print("ready", flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
