#!/usr/bin/env python3
"""Times whole-file conversions against cp of the same file, in one run.

    bench/compare_with_cp.py BUILD_DIR [MEGABYTES ...]

For each size, generates a measurement file in a scratch directory, then
alternates `cp` of it and `daqsplit` on it, several rounds, in two cases:
"new", where neither finds its output from before (it is removed, untimed,
before each run), and "replace", where each run replaces the output of
the one before, as a user's second conversion of a file does: `cp`
truncates its copy, `daqsplit` keeps the earlier section files until the
new ones are complete.

For each case it reports the best wall time of each program as input MB/s,
the ratio of the two, daqsplit's median throughput (the best of several
short runs catches quiet moments that a long run cannot, so sizes compare
better by the median), its throughput by CPU time (user and system), its
speed-up over the same conversion pinned to one CPU (`taskset -c 0`), and
its peak resident memory (both read by GNU time, Debian's package `time`).
Then, per size, the throughput into new files on 1, 2, 4 and 8 CPUs, as
the process's affinity mask gives the workers.
Alternating, and the best of several rounds, keep a noisy machine's slow
moments out of the ratio; every run begins after a sync, so that none pays
for writing back an earlier one's output.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROUNDS = 7
OUTPUTS = ["copy.prb", "and_run.txt", "caN_run.txt", "caP_run.txt"]


def run(command, cwd):
    """Wall seconds, CPU seconds and peak resident KiB of one run."""
    os.sync()
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%U %S %M"] + command, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if done.returncode not in (0, 1):
        sys.exit(f"{command[0]} failed: {done.stderr.decode()}")
    user, system, peak = done.stderr.split()[-3:]
    return seconds, float(user) + float(system), int(peak)


def generate(build, scratch, megabytes, *form):
    """A generated measurement file `run.prb` in `scratch`, in `form` if
    given; its size in MB."""
    source = os.path.join(scratch, "run.prb")
    with open(source, "wb") as out:
        subprocess.run([os.path.join(build, "bench", "generate_measurement"), str(megabytes), "1", *form],
                       stdout=out, check=True)
    return os.path.getsize(source) / 1e6


def remove_outputs(scratch):
    for name in OUTPUTS:
        path = os.path.join(scratch, name)
        if os.path.exists(path):
            os.remove(path)


def converting(tool, cpus):
    """The conversion, on the first `cpus` CPUs only (its workers follow
    the affinity mask), or on all of them."""
    pinned = ["taskset", "-c", f"0-{cpus - 1}"] if cpus else []
    return pinned + [tool, "run"]


def measure(tool, scratch, fresh, cpus=None):
    """Best cp time, daqsplit's times, its best CPU time and peak RSS."""
    copy = ["cp", "run.prb", "copy.prb"]
    convert = converting(tool, cpus)
    remove_outputs(scratch)
    if not fresh:
        run(copy, scratch)
        run(convert, scratch)
    best_cp = best_cpu = float("inf")
    tool_times = []
    peak = 0
    for _ in range(ROUNDS):
        if fresh:
            remove_outputs(scratch)
        best_cp = min(best_cp, run(copy, scratch)[0])
        seconds, cpu, rss = run(convert, scratch)
        tool_times.append(seconds)
        best_cpu = min(best_cpu, cpu)
        peak = max(peak, rss)
    return best_cp, tool_times, best_cpu, peak


def report(size, fresh, all_cpus, one_cpu):
    best_cp, times, best_cpu, peak = all_cpus
    cp_rate, tool_rate = size / best_cp, size / min(times)
    speed_up = min(one_cpu[1]) / min(times)
    return (f"{'new' if fresh else 'replace':>8} {size:9.1f} {cp_rate:9.0f} {tool_rate:14.0f} "
            f"{tool_rate / cp_rate:6.3f} {size / statistics.median(times):12.0f} {size / best_cpu:9.0f} "
            f"{speed_up:8.2f} {peak:13d}")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    tool = os.path.abspath(os.path.join(build, "daqsplit"))
    sizes = [int(s) for s in sys.argv[2:]] or [20, 200, 1000]
    scratch = tempfile.mkdtemp(prefix="daqsplit-bench-")
    try:
        cpus = len(os.sched_getaffinity(0))
        print(f"{cpus} CPUs")
        print(f"{'case':>8} {'input MB':>9} {'cp MB/s':>9} {'daqsplit MB/s':>14} {'ratio':>6} {'median MB/s':>12} "
              f"{'CPU MB/s':>9} {'x 1 CPU':>8} {'peak RSS KiB':>13}")
        for megabytes in sizes:
            size = generate(build, scratch, megabytes)
            for fresh in (True, False):
                one_cpu = measure(tool, scratch, fresh, cpus=1)
                print(report(size, fresh, measure(tool, scratch, fresh), one_cpu), flush=True)
            # The same file on 1, 2, 4 and 8 CPUs, into new files.
            counts = [n for n in (1, 2, 4, 8) if n <= cpus]
            print(f"{'':>8} {size:9.1f} MB on " + ", ".join(
                f"{n} CPU{'s' if n > 1 else ''}: {size / min(measure(tool, scratch, True, n)[1]):.0f} MB/s"
                for n in counts), flush=True)
            remove_outputs(scratch)
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
