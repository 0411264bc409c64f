#!/usr/bin/env bash
# Start-up cost: `qoral split` of a one-point variant-12 scene and `qoral fusion` of a scene of
# one upload entry, each against a trivial C program (main returns 0) run the same way. Prints
# the median wall time of RUNS runs (default 30, interleaved, after one warm-up run) and the
# ratio to the trivial program.
#
#     bench/startup_bench.sh
#
# QORAL_BUILD names another build folder of the release preset (default build/release);
# QORAL_BIN a folder of binaries to measure as they are (no build).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-30}

source bench/release_qoral.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/qoral-startup-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

printf 'int main(void) { return 0; }\n' > "$work/trivial.c"
cc -O2 "$work/trivial.c" -o "$work/trivial"
python3 scripts/make_scene.py --type 12 --points 1 "$work/split" >/dev/null
mkdir -p "$work/fusion/caches" "$work/fusion/results"
printf 'x' > "$work/fusion/results/a.bin"
printf '{"upload":[{"file":"a.bin","clazz":1}]}' > "$work/fusion/caches/upload.part1.json"
printf '{"id":"s","state":0}' > "$work/fusion/project.json"

python3 - "$work" "$qoral" "$runs" <<'MEASURE'
import os, statistics, sys
from bench.timing import timed
work, qoral, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])

commands = {
    "trivial C": [os.path.join(work, "trivial")],
    "qoral split": [qoral, "split", os.path.join(work, "split")],
    "qoral fusion": [qoral, "fusion", os.path.join(work, "fusion")],
}
samples = {name: [] for name in commands}
for name, command in commands.items():
    timed(command)
# Interleaved, so that the load of the machine falls on every command alike.
for _ in range(runs):
    for name, command in commands.items():
        samples[name].append(timed(command)[0])
base = statistics.median(samples["trivial C"])
print("%-14s %12s %8s" % ("command", "median (ms)", "ratio"))
for name in commands:
    wall = statistics.median(samples[name])
    print("%-14s %12.2f %8.1f" % (name, 1000 * wall, wall / base))
MEASURE
