#!/usr/bin/env bash
# Splits generated variant-12 scenes of 10, 100 and 1000 points whose first sources are
# 5472x3648 JPEGs, with the release build of qoral, and prints the wall time and the peak
# memory (maximum resident set) of each split: the median of RUNS runs (default 5), after one
# run that warms the page cache, as a scene copied in just before its split is warm.
#
#     bench/split_bench.sh [POINTS...]
#     TYPE=20 bench/split_bench.sh [POINTS...]
#
# TYPE 20 or 27 splits depth scenes instead, whose points each bring a 4096x2048 depth map and
# intensity image that the split measures (the first) and copies.
#
# The scenes are made in a temporary folder, removed at the end. QORAL_BUILD names another
# build folder of the release preset (default build/release).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${QORAL_BUILD:-build/release}
runs=${RUNS:-5}
points=("$@")
[ ${#points[@]} -eq 0 ] && points=(10 100 1000)

cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target qoral QORAL_Split QORAL_Runtime >/dev/null
qoral=$PWD/$build/bin/qoral

scenes=$(mktemp -d "${TMPDIR:-/tmp}/qoral-split-bench.XXXXXX")
trap 'rm -rf "$scenes"' EXIT

type=${TYPE:-12}
more=()
case $type in
20 | 27) more=(--max-depth-dist 100) ;;
esac

printf '%8s %12s %12s %14s\n' points "wall (s)" "per point" "peak RSS (MB)"
for n in "${points[@]}"; do
    scene=$scenes/v$type-$n
    python3 scripts/make_scene.py --type "$type" --points "$n" --first-size 5472x3648 "${more[@]}" "$scene"
    python3 - "$qoral" "$scene" "$n" "$runs" <<'MEASURE'
import os, statistics, subprocess, sys, time
qoral, scene, n, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])

def split():
    start = time.perf_counter()
    child = subprocess.Popen([qoral, "split", scene], stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit("the split of %s failed" % scene)
    return wall, usage.ru_maxrss / 1024.0

split()
samples = [split() for _ in range(runs)]
wall = statistics.median(s[0] for s in samples)
rss = statistics.median(s[1] for s in samples)
print("%8d %12.3f %9.2f ms %14.1f" % (n, wall, 1000.0 * wall / max(n, 1), rss))
MEASURE
done
