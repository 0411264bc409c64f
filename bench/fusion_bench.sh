#!/usr/bin/env bash
# Wall time and peak memory of `qoral fusion` over scenes of 10^3, 10^4, 10^5 and 4x10^5 upload
# entries, spread over the twelve upload lists, each entry naming a small result file of its own,
# against the floor of that work (bench/fusion_floor.c: a C program that reads the lists, tests
# each file and writes the same manifest, and nothing else). Builds the release preset first;
# prints one line per size: the medians of RUNS alternating runs of both (default 5, after one
# warm-up run each), their ratio, the fusion's peak resident set, and that peak above the peak of
# a fusion of one entry, in manifests ("results/upload.json") of the size, and the processor
# time (user and system) over the floor's.
#
#     bench/fusion_bench.sh [RUNS]
#
# QORAL_BUILD names another build folder of the release preset (default build/release);
# QORAL_BIN a folder of binaries to measure as they are (no build). QORAL_BEFORE names the
# binaries of an earlier build, whose runs alternate with the others': a last column gives its
# wall time over the floor's.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

source bench/release_qoral.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/qoral-fusion-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/fusion_floor" bench/fusion_floor.c

before=
[ -n "${QORAL_BEFORE:-}" ] && before=$(cd "$QORAL_BEFORE" && pwd)/qoral
python3 - "$qoral" "$work" "$runs" "$before" <<'PY'
import filecmp, os, shutil, statistics, sys
from bench.timing import timed

qoral, work, runs, before = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
floor = os.path.join(work, "fusion_floor")
parts = ["1", "2", "2a", "2b", "3", "4", "5", "6", "7", "8", "9", "10"]

def make_scene(folder, count):
    os.makedirs(os.path.join(folder, "caches"))
    os.makedirs(os.path.join(folder, "results"))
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

base = os.path.join(work, "scene_1")
make_scene(base, 1)
timed([qoral, "fusion", base])
baseline = statistics.median(timed([qoral, "fusion", base])[1] for _ in range(runs))

print("%8s  %10s  %10s  %7s  %11s  %16s  %11s" % ("entries", "wall (ms)", "floor (ms)", "/ floor", "peak (MiB)",
                                                   "above / manifest", "cpu / floor") +
      ("  %14s" % "before / floor" if before else ""))
for count in (1000, 10000, 100000, 400000):
    folder = os.path.join(work, "scene_%d" % count)
    make_scene(folder, count)
    timed([qoral, "fusion", folder])
    ours = os.path.join(work, "upload_%d.json" % count)
    shutil.copyfile(os.path.join(folder, "results", "upload.json"), ours)
    timed([floor, folder])
    if not filecmp.cmp(ours, os.path.join(folder, "results", "upload.json"), shallow=False):
        sys.exit("the floor's manifest differs from the fusion's")
    fusion, floors, befores = [], [], []
    for _ in range(runs):
        fusion.append(timed([qoral, "fusion", folder]))
        floors.append(timed([floor, folder]))
        if before:
            befores.append(timed([before, "fusion", folder]))
    wall = statistics.median(s[0] for s in fusion)
    floor_wall = statistics.median(s[0] for s in floors)
    peak = max(s[1] for s in fusion)
    manifest = os.path.getsize(ours) / 1048576.0
    cpu = statistics.median(s[2] for s in fusion) / statistics.median(s[2] for s in floors)
    line = "%8d  %10.1f  %10.1f  %7.2f  %11.1f  %16.2f  %11.2f" % (count, 1000 * wall, 1000 * floor_wall,
                                                                   wall / floor_wall, peak,
                                                                   (peak - baseline) / manifest, cpu)
    if before:
        line += "  %14.2f" % (statistics.median(s[0] for s in befores) / floor_wall)
    print(line)
    shutil.rmtree(folder)
print("start-up baseline (one entry): %.1f MiB" % baseline)
PY
