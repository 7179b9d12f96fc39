#!/usr/bin/env python3
"""Prints the differences between two folder trees (names, kinds, link targets, file bytes).
Nothing is printed when they are equal."""
import os
import sys


def entries(root):
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            if os.path.islink(path):
                found[rel] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                found[rel] = ("dir", None)
            else:
                with open(path, "rb") as f:
                    found[rel] = ("file", f.read())
    return found


left, right = entries(sys.argv[1]), entries(sys.argv[2])
for rel in sorted(set(left) | set(right)):
    if left.get(rel) != right.get(rel):
        print(rel, (left.get(rel) or ("missing",))[0], (right.get(rel) or ("missing",))[0])
