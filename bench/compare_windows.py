#!/usr/bin/env python3
"""CPU time of the Windows builds under Wine beside the Linux build, in one
run, on the same generated measurement file.

    bench/compare_windows.py LINUX_BUILD WIN64_BUILD WIN32_BUILD [MEGABYTES]

Each program converts the file (into new section files) several rounds,
alternating; the best CPU time (user and system, of the process and its
threads, as the kernel counts them) of each is reported, once on one CPU
(`taskset -c 0`, where no worker thread starts) and once on the first
eight, with the ratio to the Linux build. Wine's own start-up is measured
apart (a conversion of a file that is not there) and reported beside it.
The 64-bit program runs under Wine's 64-bit loader, which runs it as the
process started; the `wine` command would hand it to another.
"""

import os
import resource
import shutil
import subprocess
import sys
import tempfile

ROUNDS = 7
WINE64 = "/usr/lib/wine/wine64"
OUTPUTS = ["and_run.txt", "caN_run.txt", "caP_run.txt"]


def cpu_seconds(command, cwd, env):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode not in (1, 2):
        sys.exit(f"{command} ended with status {done.returncode}")
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    linux, win64, win32 = (os.path.abspath(d) for d in sys.argv[1:4])
    megabytes = sys.argv[4] if len(sys.argv) > 4 else "200"
    programs = {
        "Linux": [os.path.join(linux, "daqsplit")],
        "win64": [WINE64 if os.path.exists(WINE64) else "wine", os.path.join(win64, "daqsplit.exe")],
        "win32": ["wine", os.path.join(win32, "daqsplit.exe")],
    }
    env = dict(os.environ, WINEDEBUG="-all")
    scratch = tempfile.mkdtemp(prefix="daqsplit-windows-")
    try:
        with open(os.path.join(scratch, "run.prb"), "wb") as out:
            subprocess.run([os.path.join(linux, "bench", "generate_measurement"), megabytes, "1"], stdout=out,
                           check=True)
        size = os.path.getsize(os.path.join(scratch, "run.prb")) / 1e6
        print(f"{size:.1f} MB, {len(os.sched_getaffinity(0))} CPUs, best CPU seconds of {ROUNDS}")
        for cpus in ("0", "0-7"):
            best = {name: float("inf") for name in programs}
            start_up = {name: float("inf") for name in programs}
            for _ in range(ROUNDS):
                for name, command in programs.items():
                    for output in OUTPUTS:
                        path = os.path.join(scratch, output)
                        if os.path.exists(path):
                            os.remove(path)
                    pinned = ["taskset", "-c", cpus] + command
                    best[name] = min(best[name], cpu_seconds(pinned + ["run"], scratch, env))
                    start_up[name] = min(start_up[name], cpu_seconds(pinned + ["absent"], scratch, env))
            line = f"CPUs {cpus:>4}:"
            for name in programs:
                line += f"  {name} {best[name]:.3f} s (start-up {start_up[name]:.3f}, x {best[name] / best['Linux']:.2f})"
            print(line, flush=True)
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
