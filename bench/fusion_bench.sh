#!/usr/bin/env bash
# Wall time and peak memory of `qoral fusion` over scenes of 10^3, 10^4 and 10^5 upload entries,
# spread over the twelve upload lists, each entry naming a small result file of its own. Builds
# the release preset first; prints one line per size (the median of the runs, and the largest
# peak). Usage: bench/fusion_bench.sh [RUNS] (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target qoral QORAL_Split QORAL_Runtime >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/qoral-fusion-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$PWD/build/release/bin/qoral" "$work" "$runs" <<'PY'
import os, resource, statistics, subprocess, sys, time

qoral, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
parts = ["1", "2", "2a", "2b", "3", "4", "5", "6", "7", "8", "9", "10"]

def make_scene(folder, count):
    os.makedirs(os.path.join(folder, "caches"))
    # A thousand files a folder, as result trees are laid out.
    for i in range(0, count, 1000):
        os.makedirs(os.path.join(folder, "results", "d%03d" % (i // 1000)))
    lists = [[] for _ in parts]
    for i in range(count):
        name = "d%03d/f%06d.bin" % (i // 1000, i)
        with open(os.path.join(folder, "results", name), "wb") as out:
            out.write(b"x" * 16)
        lists[i % len(parts)].append('{"file":"%s","clazz":%d}' % (name, i % 7))
    for part, entries in zip(parts, lists):
        with open(os.path.join(folder, "caches", "upload.part%s.json" % part), "w") as out:
            out.write('{"upload":[' + ",".join(entries) + "]}")

def run_once(folder):
    start = time.perf_counter()
    done = subprocess.run([qoral, "fusion", folder], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("qoral fusion failed: " + done.stderr.decode(errors="replace"))
    return wall

print("%8s  %10s  %10s  %12s" % ("entries", "wall (ms)", "min (ms)", "peak (MiB)"))
for count in (1000, 10000, 100000):
    folder = os.path.join(work, "scene_%d" % count)
    make_scene(folder, count)
    run_once(folder)  # warms the page cache
    walls = [run_once(folder) for _ in range(runs)]
    # Children's peaks only grow with the size, so the largest so far is this size's.
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0
    print("%8d  %10.1f  %10.1f  %12.1f" % (count, 1000 * statistics.median(walls), 1000 * min(walls), peak))
PY
