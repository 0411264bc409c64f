#!/usr/bin/env bash
# Splits a generated variant-8 scene of PANORAMAS panoramas (default 1000) whose images are
# 8192x4096 JPEGs, with the release build of qoral, against `cp` of the same images into a fresh
# folder, and prints the median wall time of RUNS runs (default 5) of each, their ratio and the
# split's peak memory (maximum resident set). Each run starts without the copies of the last one;
# one run of each warms the page cache first.
#
#     bench/skybox_bench.sh [PANORAMAS...]
#     BYTES=6000000 bench/skybox_bench.sh 200
#
# The images are one-grey baseline JPEGs of about 130 kB, or padded to BYTES bytes each (the size
# of a camera's picture): the split copies bytes it never decodes, so the size only scales the copy. The scenes are made in a
# temporary folder, removed at the end. QORAL_BUILD names another build folder of the release
# preset (default build/release); QORAL_BIN a folder of binaries to measure as they are (no
# build).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-5}
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(1000)

source bench/release_qoral.sh

scenes=$(mktemp -d "${TMPDIR:-/tmp}/qoral-skybox-bench.XXXXXX")
trap 'rm -rf "$scenes"' EXIT

printf '%10s %12s %12s %8s %14s\n' panoramas "split (s)" "cp (s)" ratio "peak RSS (MB)"
for n in "${counts[@]}"; do
    scene=$scenes/v8-$n
    python3 scripts/make_scene.py --type 8 --panoramas "$n" --panorama-size 8192x4096 \
        --panorama-bytes "${BYTES:-0}" "$scene"
    python3 - "$qoral" "$scene" "$n" "$runs" <<'MEASURE'
import os, shutil, statistics, sys
from bench.timing import timed
qoral, scene, n, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
images = os.path.join(scene, "extras", "images")
files = sorted(os.path.join(images, name) for name in os.listdir(images))
fresh = os.path.join(os.path.dirname(scene), "cp-target")

def split():
    shutil.rmtree(os.path.join(scene, "caches"), ignore_errors=True)
    return timed([qoral, "split", scene])

def copy():
    shutil.rmtree(fresh, ignore_errors=True)
    os.makedirs(fresh)
    return timed(["cp"] + files + [fresh])

split(), copy()
splits, copies = [], []
for _ in range(runs):
    splits.append(split())
    copies.append(copy())
wall = statistics.median(s[0] for s in splits)
cp = statistics.median(c[0] for c in copies)
rss = statistics.median(s[1] for s in splits)
print("%10d %12.3f %12.3f %8.2f %14.1f" % (n, wall, cp, wall / cp, rss))
MEASURE
done
