#!/usr/bin/env bash
# Splits generated variant-12 scenes of 10, 100 and 1000 points whose first sources are
# 5472x3648 JPEGs, with the release build of qoral, and prints the wall time and the peak
# memory (maximum resident set) of each split: the median of RUNS runs (default 5), after one
# run that warms the page cache, as a scene copied in just before its split is warm.
#
# With strace installed it also runs the floor of each split (bench/split_floor.c): a C program
# that makes the same existence tests (every one the split made, by the same system call),
# header reads and atomic saves of the same bytes as a traced split of the scene, leaving a file
# that holds its bytes already as the split does, and nothing else; the runs of both alternate,
# and the last columns are the split's median wall time over the floor's, its median processor
# time (user and system) and that over the floor's.
#
#     bench/split_bench.sh [POINTS...]
#     TYPE=20 bench/split_bench.sh [POINTS...]
#
# TYPE 20 or 27 splits depth scenes instead, whose points each bring a 4096x2048 depth map and
# intensity image that the split measures (the first) and copies.
#
# The scenes are made in a temporary folder, removed at the end. QORAL_BUILD names another
# build folder of the release preset (default build/release); QORAL_BIN a folder of binaries to
# measure as they are (no build). QORAL_BEFORE names the binaries of an earlier build, whose
# runs alternate with the others': four more columns give its wall and processor time, each
# beside its ratio to the floor's.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-5}
points=("$@")
[ ${#points[@]} -eq 0 ] && points=(10 100 1000)

source bench/release_qoral.sh

scenes=$(mktemp -d "${TMPDIR:-/tmp}/qoral-split-bench.XXXXXX")
trap 'rm -rf "$scenes"' EXIT

type=${TYPE:-12}
more=()
case $type in
20 | 27) more=(--max-depth-dist 100) ;;
esac

floor=
if command -v strace >/dev/null 2>&1; then
    floor=$scenes/split_floor
    cc -O2 -o "$floor" bench/split_floor.c
fi

before=
[ -n "${QORAL_BEFORE:-}" ] && before=$(cd "$QORAL_BEFORE" && pwd)/qoral
printf '%8s %12s %12s %14s %12s %8s %10s %12s' points "wall (s)" "per point" "peak RSS (MB)" "floor (s)" \
    "/ floor" "cpu (s)" "cpu / floor"
[ -n "$before" ] && printf ' %12s %15s %16s %12s' "before (s)" "before / floor" "before cpu (s)" "cpu / floor"
printf '\n'
for n in "${points[@]}"; do
    scene=$scenes/v$type-$n
    python3 scripts/make_scene.py --type "$type" --points "$n" --first-size 5472x3648 "${more[@]}" "$scene"
    manifest=
    if [ -n "$floor" ]; then
        manifest=$scenes/v$type-$n.floor
        strace -f -qq -e trace=newfstatat,statx,openat,rename,renameat2,linkat -o "$manifest.trace" \
            "$qoral" split "$scene" >/dev/null
    fi
    python3 - "$qoral" "$scene" "$n" "$runs" "$floor" "$manifest" "$before" <<'MEASURE'
import os, re, shutil, statistics, sys
from bench.timing import timed
qoral, scene, n, runs, floor, manifest, before = sys.argv[1], sys.argv[2], int(sys.argv[3]), \
    int(sys.argv[4]), sys.argv[5], sys.argv[6], sys.argv[7]

# The manifest of the floor: each test of a path the split made, in its order and by the same
# call (a stat, or a statx of the type alone), the header of each image it opened, and each file
# it saved, with the bytes it saved last.
if manifest:
    stats, heads, saves = [], {}, {}
    for line in open(manifest + ".trace"):
        found = re.search(r'newfstatat\(AT_FDCWD, "([^"]+)"', line)
        if found:
            stats.append(("S", found.group(1)))
        found = re.search(r'statx\(AT_FDCWD, "([^"]+)", [^,]*, STATX_TYPE,', line)
        if found:
            stats.append(("T", found.group(1)))
        found = re.search(r'openat\(AT_FDCWD, "([^"]+\.(?:jpg|png))", O_RDONLY', line)
        if found:
            heads.setdefault(found.group(1))
        # A save renames a named temporary over its file, or links an unnamed one into place
        # (a link to a temporary's name comes before a rename).
        found = re.search(r'rename(?:at2)?\((?:AT_FDCWD, )?"[^"]+", (?:AT_FDCWD, )?"([^"]+)"', line) or \
            re.search(r'linkat\([^,]+, "[^"]*", AT_FDCWD, "([^"]+)"', line)
        if found and " = 0" in line and "/.~zano-" not in found.group(1):
            saves.setdefault(found.group(1))
    contents = manifest + ".bytes"
    os.makedirs(contents)
    with open(manifest, "w") as out:
        for kind, path in stats:
            out.write("%s %s\n" % (kind, path))
        for path in heads:
            out.write("H %s\n" % path)
        for k, path in enumerate(saves):
            copy = os.path.join(contents, str(k))
            shutil.copyfile(path, copy)
            out.write("W %s\t%s\n" % (path, copy))

commands = [[qoral, "split", scene]] + ([[floor, manifest]] if manifest else []) + \
    ([[before, "split", scene]] if before else [])
for command in commands:
    timed(command)
samples = [[] for _ in commands]
for _ in range(runs):
    for k, command in enumerate(commands):
        samples[k].append(timed(command))
wall = statistics.median(s[0] for s in samples[0])
rss = statistics.median(s[1] for s in samples[0])
line = "%8d %12.3f %9.2f ms %14.1f" % (n, wall, 1000.0 * wall / max(n, 1), rss)
if manifest:
    floor_wall = statistics.median(s[0] for s in samples[1])
    cpu = statistics.median(s[2] for s in samples[0])
    floor_cpu = statistics.median(s[2] for s in samples[1])
    line += " %12.3f %8.2f %10.3f %12.2f" % (floor_wall, wall / floor_wall, cpu, cpu / floor_cpu)
    if before:
        before_wall = statistics.median(s[0] for s in samples[2])
        before_cpu = statistics.median(s[2] for s in samples[2])
        line += " %12.3f %15.2f %16.3f %12.2f" % (before_wall, before_wall / floor_wall, before_cpu,
                                                   before_cpu / floor_cpu)
print(line)
MEASURE
done
