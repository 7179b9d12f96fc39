#!/usr/bin/env python3
"""Times the copy engine's driver and cp -a on one source, the same way: each as a whole
process from its start to its end (under GNU time, for the peak memory), into a fresh
destination, after the previous copy was written out. Prints the best time of each, their
ratio and each one's peak memory.

measure.py <driver> <source> <work folder> <label> [rounds]
"""
import os
import shutil
import subprocess
import sys
import time


def timed(command, memory):
    os.sync()
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", memory] + command)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("failed: " + " ".join(command))
    with open(memory) as f:
        return elapsed, int(f.read().split()[-1])


def main():
    driver, source, work, label = sys.argv[1:5]
    rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 7
    memory = os.path.join(work, "memory")
    best = {"engine": (float("inf"), 0), "cp -a": (float("inf"), 0)}
    outs = []
    for round_ in range(rounds):
        for name in best:  # alternating, so that a busy moment hits both
            # A new folder each time: the file system makes new files more slowly where many
            # were just deleted, which would burden whichever tool comes after a removal.
            out = os.path.join(work, "out-%d-%s" % (round_, name.split()[0]))
            os.mkdir(out)
            outs.append(out)
            command = [driver, source, out] if name == "engine" else ["cp", "-a", source, out + "/"]
            elapsed, peak = timed(command, memory)
            if elapsed < best[name][0]:
                best[name] = (elapsed, peak)
            if os.path.isfile(source):
                shutil.rmtree(out)  # a large file is one entry; keep the disk free
    for out in outs:
        shutil.rmtree(out, ignore_errors=True)
    engine, cp = best["engine"], best["cp -a"]
    print("%-14s engine %8.1f ms   cp -a %8.1f ms   ratio %.2f   peak memory: engine %d KiB, cp -a %d KiB"
          % (label, engine[0] * 1000, cp[0] * 1000, engine[0] / cp[0], engine[1], cp[1]), flush=True)


if __name__ == "__main__":
    main()
