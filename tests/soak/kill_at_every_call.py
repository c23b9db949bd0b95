#!/usr/bin/env python3
"""Kills a replacing conversion at each of its system calls, one run per
call, and tells what each kill left for the runs after it.

    tests/soak/kill_at_every_call.py TOOL [PAIRS]

TOOL is the daqsplit binary; PAIRS the pairs of each section (3 by
default; 80000 makes a file large enough for the worker threads). For every
call of the replacing thread, as a traced run counts them by system call,
a run is killed (SIGKILL, through strace) at that call; then a run whose
measurement file is refused, and then a good one, convert in the same
folder. Counted: kills after which the refused run found a mixed set (some
section files earlier, some new), kills after which the good run left
anything but the section files behind, and calls at which the run was not
killed (it had ended). Needs strace.
"""

import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

PREFIXES = ("and_", "caN_", "caP_")
EARLIER = {p: b"earlier " + p.encode() + b"\r\n" for p in PREFIXES}


def measurement(pairs):
    body = b"".join(b"%d.25\t-%d.5E-9\r\n" % (i, i) for i in range(pairs))
    return (b"head \r\nANODE \r\n" + body + b": \r\nCathodeN \r\n" + body + b": \r\nCathodeP \r\n" + body + b":\r\n")


def calls_of_the_replacing_thread(tool, folder):
    """How many times the first thread makes each system call."""
    traces = tempfile.mkdtemp()
    try:
        subprocess.run(["strace", "-ff", "-o", os.path.join(traces, "t"), tool, "run7"], cwd=folder,
                       stdin=subprocess.DEVNULL, capture_output=True, check=False, timeout=300)
        first = min(os.listdir(traces), key=lambda name: int(name.split(".")[1]))
        counts = collections.Counter()
        with open(os.path.join(traces, first)) as f:
            for line in f:
                call = re.match(r"^([a-z0-9_]+)\(", line)
                if call:
                    counts[call.group(1)] += 1
        return counts
    finally:
        shutil.rmtree(traces)


def main():
    tool = os.path.abspath(sys.argv[1])
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    new = measurement(pairs)
    folder = tempfile.mkdtemp()

    def lay_out(data):
        for name in os.listdir(folder):
            os.unlink(os.path.join(folder, name))
        with open(os.path.join(folder, "run7.prb"), "wb") as f:
            f.write(data)
        for prefix, content in EARLIER.items():
            with open(os.path.join(folder, prefix + "run7.txt"), "wb") as f:
                f.write(content)

    def sections():
        out = {}
        for prefix in PREFIXES:
            with open(os.path.join(folder, prefix + "run7.txt"), "rb") as f:
                out[prefix] = f.read()
        return out

    def run(data):
        with open(os.path.join(folder, "run7.prb"), "wb") as f:
            f.write(data)
        return subprocess.run([tool, "run7"], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)

    lay_out(new)
    run(new)
    converted = sections()
    lay_out(new)
    counts = calls_of_the_replacing_thread(tool, folder)
    kills = mixed = left = not_killed = 0
    for call, count in sorted(counts.items()):
        for when in range(1, count + 1):
            lay_out(new)
            killed = subprocess.run(["strace", "-f", "-o", os.devnull, "-e", "trace=" + call,
                                     "-e", "inject=%s:signal=KILL:when=%d" % (call, when), tool, "run7"],
                                    cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
            if killed.returncode in (1, 2):
                not_killed += 1
                continue
            kills += 1
            run(b"no sections here\r\n")
            now = sections()
            if any(now[p] != EARLIER[p] for p in PREFIXES) and any(now[p] != converted[p] for p in PREFIXES):
                mixed += 1
                print("mixed after a kill at %s #%d" % (call, when))
            run(new)
            rest = sorted(set(os.listdir(folder)) - {"run7.prb"} - {p + "run7.txt" for p in PREFIXES})
            if rest:
                left += 1
                print("left after a kill at %s #%d: %s" % (call, when, " ".join(rest)))
    shutil.rmtree(folder)
    print("%d calls, %d kills: %d mixed sets after the refused run, %d kills left files after the good run; "
          "%d calls the run had passed" % (sum(counts.values()), kills, mixed, left, not_killed))


if __name__ == "__main__":
    main()
