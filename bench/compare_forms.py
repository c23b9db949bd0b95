#!/usr/bin/env python3
"""Times conversions of files in the number forms that other programs write,
each against cp of the same file, in one run.

    bench/compare_forms.py BUILD_DIR [MEGABYTES]

For each form of generate_measurement (daq, smu, g, fixed, numpy, mix)
it generates a file of MEGABYTES (default 100) in a scratch directory and
alternates `cp` of it and `daqsplit` on it into new files, several rounds,
on all CPUs up to 8 and on one. It reports the best wall times as input
MB/s, the ratio to cp on up to 8 CPUs, the speed-up from the CPUs, and the
values converted per second and the nanoseconds per value on one CPU.
"""

import os
import shutil
import sys
import tempfile

from compare_with_cp import generate, measure

FORMS = ["daq", "smu", "g", "fixed", "numpy", "mix"]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    tool = os.path.abspath(os.path.join(build, "daqsplit"))
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    cpus = min(len(os.sched_getaffinity(0)), 8)
    scratch = tempfile.mkdtemp(prefix="daqsplit-forms-")
    try:
        print(f"{len(os.sched_getaffinity(0))} CPUs, using up to {cpus}")
        print(f"{'form':>6} {'MB':>6} {'cp MB/s':>8} {'MB/s':>7} {'/ cp':>6} {'x 1 CPU':>8} "
              f"{'1 CPU MB/s':>11} {'values/s':>10} {'ns/value':>9}")
        for form in FORMS:
            size = generate(build, scratch, megabytes, form)
            with open(os.path.join(scratch, "run.prb"), "rb") as f:
                # Two values a line of section data; the few other lines
                # count for nothing next to them.
                values = 2 * sum(1 for line in f if line[:1] in b"-+0123456789")
            best_cp, times, _, _ = measure(tool, scratch, True, cpus)
            _, one_times, _, _ = measure(tool, scratch, True, 1)
            all_rate, one_rate = size / min(times), size / min(one_times)
            print(f"{form:>6} {size:6.0f} {size / best_cp:8.0f} {all_rate:7.0f} {all_rate * best_cp / size:6.2f} "
                  f"{min(one_times) / min(times):8.2f} {one_rate:11.0f} {values / min(one_times):10.3g} "
                  f"{min(one_times) / values * 1e9:9.2f}", flush=True)
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
