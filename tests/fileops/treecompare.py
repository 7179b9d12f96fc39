#!/usr/bin/env python3
"""Prints the differences between two folder trees: names, kinds, link targets, file bytes and
permission bits. Nothing is printed when they are equal."""
import os
import stat
import sys


def entries(root):
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                found[rel] = ("link", os.readlink(path))
            elif stat.S_ISDIR(st.st_mode):
                found[rel] = ("dir", oct(stat.S_IMODE(st.st_mode)))
            else:
                with open(path, "rb") as f:
                    found[rel] = ("file", oct(stat.S_IMODE(st.st_mode)), f.read())
    return found


left, right = entries(sys.argv[1]), entries(sys.argv[2])
for rel in sorted(set(left) | set(right)):
    a, b = left.get(rel), right.get(rel)
    if a != b:
        print(rel, a[:2] if a else "missing", b[:2] if b else "missing")
