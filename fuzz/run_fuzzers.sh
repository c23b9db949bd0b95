#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan, UBSan) and runs each for
# SECONDS (default 60) from a scratch copy of its seed corpus. Fails on the
# first finding; a crashing input is kept in build-fuzz/findings.
#
#   fuzz/run_fuzzers.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

mkdir -p build-fuzz/findings
for target in value_text conversion; do
    work=$(mktemp -d)
    cp fuzz/corpus/"$target"/* "$work"/
    echo "== fuzz_$target for $seconds s"
    status=0
    build-fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix=build-fuzz/findings/ "$work" > build-fuzz/fuzz_"$target".log 2>&1 || status=$?
    grep -E "^(Done|stat::number_of_executed_units|stat::peak_rss_mb)|ERROR|SUMMARY" build-fuzz/fuzz_"$target".log || true
    rm -rf "$work"
    if [ "$status" -ne 0 ]; then
        echo "fuzz_$target found a failure; see build-fuzz/findings" >&2
        exit 1
    fi
done
