#!/usr/bin/env python3
"""Conversions of one set of section files at once, some killed.

    tests/soak/concurrent_runs.py TOOL [ROUNDS] [THREADS]

Each of THREADS threads (8 by default) has a base name of its own whose
three section files are links to one shared set, writes its measurement
file with one of three contents and converts it; a fifth of the runs are
killed (SIGKILL) a random moment after they start. Every run must end
within a deadline (a run that waits for ever is a hang). After each round
a run whose measurement file is refused brings what the killed runs left
to a whole set: the three shared files must then come from one content,
and after a good run nothing but the section files may be left. Counts
runs, kills, hangs, mixed sets and leftovers over ROUNDS rounds (100).
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

PREFIXES = ("and_", "caN_", "caP_")


def content(variant, pairs=2000):
    body = b"".join(b"%d.%d25\t-%d.5E-9\r\n" % (i, variant, i) for i in range(pairs))
    return b"head \r\nANODE \r\n" + body + b": \r\nCathodeN \r\n" + body + b": \r\nCathodeP \r\n" + body + b":\r\n"


def main():
    tool = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    threads = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    rng = random.Random(7)
    folder = tempfile.mkdtemp()
    variants = [content(v) for v in range(3)]
    # The section files each variant gives, as a run converts it alone.
    expected = []
    for v, data in enumerate(variants):
        with open(os.path.join(folder, "run7.prb"), "wb") as f:
            f.write(data)
        subprocess.run([tool, "run7"], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, check=False)
        expected.append(tuple(open(os.path.join(folder, p + "run7.txt"), "rb").read() for p in PREFIXES))
    for t in range(threads):
        for prefix in PREFIXES:
            os.symlink(prefix + "run7.txt", os.path.join(folder, "%sT%d.txt" % (prefix, t)))
    counts = {"runs": 0, "kills": 0, "hangs": 0, "mixed": 0, "left": 0}
    lock = threading.Lock()

    def worker(t, seed):
        local = random.Random(seed)
        with open(os.path.join(folder, "T%d.prb" % t), "wb") as f:
            f.write(variants[local.randrange(3)])
        process = subprocess.Popen([tool, "T%d" % t], cwd=folder, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        killed = local.random() < 0.2
        if killed:
            time.sleep(local.uniform(0, 0.02))
            process.kill()
        try:
            process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            with lock:
                counts["hangs"] += 1
        with lock:
            counts["runs"] += 1
            counts["kills"] += killed

    for _ in range(rounds):
        pool = [threading.Thread(target=worker, args=(t, rng.random())) for t in range(threads)]
        for p in pool:
            p.start()
        for p in pool:
            p.join()
        with open(os.path.join(folder, "run7.prb"), "wb") as f:
            f.write(b"no sections here\r\n")
        subprocess.run([tool, "run7"], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        now = tuple(open(os.path.join(folder, p + "run7.txt"), "rb").read() for p in PREFIXES)
        if now not in expected:
            counts["mixed"] += 1
        with open(os.path.join(folder, "run7.prb"), "wb") as f:
            f.write(variants[0])
        subprocess.run([tool, "run7"], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        own = {"run7.prb"} | {p + "run7.txt" for p in PREFIXES}
        own |= {"T%d.prb" % t for t in range(threads)} | {"%sT%d.txt" % (p, t) for p in PREFIXES for t in range(threads)}
        if set(os.listdir(folder)) - own:
            counts["left"] += 1
            print("left:", sorted(set(os.listdir(folder)) - own))
            for name in set(os.listdir(folder)) - own:
                os.unlink(os.path.join(folder, name))
    shutil.rmtree(folder)
    print("%(runs)d runs, %(kills)d killed: %(hangs)d hangs, %(mixed)d mixed sets, %(left)d rounds left files" % counts)


if __name__ == "__main__":
    main()
