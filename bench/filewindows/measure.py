#!/usr/bin/env python3
"""Times a window of the program and its reference tool the same way: each as a whole process,
best of several rounds, alternating, on freshly made files that were written out first.
Prints the best times and their ratio.

measure.py copy <driver> <work folder> [rounds]     20,000 small files, against cp -a
measure.py delete <driver> <work folder> [rounds]   100,000 files of up to 256 bytes as separate paths,
                                                    against rm -rf
"""
import os
import random
import shutil
import subprocess
import sys
import time


def make_tree(root, folders, per_folder, flat=False, largest=4096):
    random.seed(1)
    os.makedirs(root)
    for d in range(folders):
        folder = root if flat else os.path.join(root, "d%03d" % d)
        os.makedirs(folder, exist_ok=True)
        for f in range(per_folder):
            with open(os.path.join(folder, "f%03d_%05d.txt" % (d, f)), "wb") as out:
                out.write(os.urandom(random.randint(0, largest)))


def timed(command):
    os.sync()
    start = time.perf_counter()
    result = subprocess.run(command)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("failed: " + " ".join(command))
    return elapsed


def main():
    mode, driver, work = sys.argv[1:4]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    best = {"window": float("inf"), "reference": float("inf")}
    if mode == "copy":
        source = os.path.join(work, "tree")
        make_tree(source, 200, 100)
    for round_ in range(rounds):
        for name in best:
            if mode == "copy":
                out = os.path.join(work, "out-%d-%s" % (round_, name))
                os.mkdir(out)
                command = [driver, "copy", source, out] if name == "window" else ["cp", "-a", source, out + "/"]
            else:
                out = os.path.join(work, "del-%d-%s" % (round_, name))
                make_tree(out, 1, 100000, flat=True, largest=256)
                command = [driver, "delete", out] if name == "window" else ["rm", "-rf", out]
            best[name] = min(best[name], timed(command))
            shutil.rmtree(out, ignore_errors=True)
    label = "copy 20,000 files" if mode == "copy" else "delete 100,000 paths"
    reference = "cp -a" if mode == "copy" else "rm -rf"
    print("%-22s window %8.1f ms   %-6s %8.1f ms   ratio %.2f"
          % (label, best["window"] * 1000, reference, best["reference"] * 1000, best["window"] / best["reference"]),
          flush=True)


if __name__ == "__main__":
    main()
