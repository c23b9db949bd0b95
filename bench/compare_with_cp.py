#!/usr/bin/env python3
"""Times whole-file conversions against cp of the same file, in one run.

    bench/compare_with_cp.py BUILD_DIR [MEGABYTES ...]

For each size, generates a measurement file in a scratch directory, then
alternates `cp` of it and `daqsplit` on it, several rounds, and reports the
best wall time of each, the input throughput in MB/s, the ratio of the two
throughputs, daqsplit's throughput by its CPU time (user and system) and
its peak resident memory (both read by GNU time, Debian's package `time`).
Alternating, and the best of several rounds, keep a noisy machine's slow
moments out of the ratio, and every run begins after a sync, so that no
run pays for writing back an earlier one's output. The best of several
short runs catches quiet moments that a long run cannot, so sizes are
compared by the median daqsplit throughput as well.
"""

import os
import shutil
import subprocess
import statistics
import sys
import tempfile
import time

ROUNDS = 7


def run(command, cwd):
    """Wall seconds, CPU seconds and peak resident KiB of one run."""
    # Earlier runs' output is on disk first: the kernel writes it back in
    # its own time, and would do so during this run.
    os.sync()
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%U %S %M"] + command, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if done.returncode not in (0, 1):
        sys.exit(f"{command[0]} failed: {done.stderr.decode()}")
    user, system, peak = done.stderr.split()[-3:]
    return seconds, float(user) + float(system), int(peak)


def measure(build, megabytes, scratch):
    source = os.path.join(scratch, "run.prb")
    with open(source, "wb") as out:
        subprocess.run([os.path.join(build, "bench", "generate_measurement"), str(megabytes), "1"],
                       stdout=out, check=True)
    size = os.path.getsize(source) / 1e6
    tool = os.path.abspath(os.path.join(build, "daqsplit"))
    best_cp = best_cpu = float("inf")
    tool_times = []
    peak = 0
    for _ in range(ROUNDS):
        best_cp = min(best_cp, run(["cp", "run.prb", "copy.prb"], scratch)[0])
        seconds, cpu, rss = run([tool, "run"], scratch)
        tool_times.append(seconds)
        best_cpu = min(best_cpu, cpu)
        peak = max(peak, rss)
    for name in os.listdir(scratch):
        os.remove(os.path.join(scratch, name))
    return size, size / best_cp, size / min(tool_times), size / statistics.median(tool_times), size / best_cpu, peak


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    sizes = [int(s) for s in sys.argv[2:]] or [20, 200, 1000]
    scratch = tempfile.mkdtemp(prefix="daqsplit-bench-")
    try:
        print(f"{'input MB':>9} {'cp MB/s':>9} {'daqsplit MB/s':>14} {'ratio':>6} {'median MB/s':>12} "
              f"{'CPU MB/s':>9} {'peak RSS KiB':>13}")
        for megabytes in sizes:
            size, cp_rate, tool_rate, median_rate, cpu_rate, peak = measure(build, megabytes, scratch)
            print(f"{size:9.1f} {cp_rate:9.0f} {tool_rate:14.0f} {tool_rate / cp_rate:6.3f} {median_rate:12.0f} "
                  f"{cpu_rate:9.0f} {peak:13d}")
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
