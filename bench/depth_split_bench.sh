#!/usr/bin/env bash
# Splits a generated depth scene (variant 14) of VIEWS views (default 500 and 2000) whose depth
# maps and intensity images are 4096x2048 PNGs of varying pixels, 16-bit and 8-bit grey, with the
# release build of qoral, and copies the same maps and images with cp, in one run: the median of
# RUNS runs (default 3) of each, after one run that warms the page cache. Prints the wall time
# and the peak memory (maximum resident set) of both, and the split's time over cp's. The scenes
# hold nothing else to copy (make_scene.py --bare); FULL=1 adds image maps, infrared points and
# motion-sensor texts, which the split writes besides.
#
#     bench/depth_split_bench.sh [VIEWS...]
#
# Before each run the copies of the run before are removed, so both write every file anew. The
# scenes are made in a temporary folder, removed at the end. QORAL_BUILD names another build
# folder of the release preset (default build/release); QORAL_BIN a folder of binaries to
# measure as they are (no build).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-3}
views=("$@")
[ ${#views[@]} -eq 0 ] && views=(500 2000)

source bench/release_qoral.sh

scenes=$(mktemp -d "${TMPDIR:-/tmp}/qoral-depth-bench.XXXXXX")
trap 'rm -rf "$scenes"' EXIT

printf '%6s %12s %12s %8s %14s %14s\n' views "split (s)" "cp (s)" ratio "split RSS (MB)" "cp RSS (MB)"
for n in "${views[@]}"; do
    scene=$scenes/v14-$n
    extra=(--bare)
    [ "${FULL:-0}" = 1 ] && extra=()
    python3 scripts/make_scene.py --type 14 --points "$n" --high --noise --first-size 2592x1944 "${extra[@]}" "$scene"
    python3 - "$qoral" "$scene" "$n" "$runs" <<'MEASURE'
import glob, os, shutil, statistics, sys
from bench.timing import timed
qoral, scene, n, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
maps = sorted(glob.glob(os.path.join(scene, "capture", "*_depthmap.png")))
images = sorted(glob.glob(os.path.join(scene, "capture", "*_intensity.png")))
copies = os.path.join(scene, "cp")

def split():
    for folder in ("depthmap", "intensity"):
        shutil.rmtree(os.path.join(scene, "caches", folder), ignore_errors=True)
    return timed([qoral, "split", scene])

def cp():
    shutil.rmtree(copies, ignore_errors=True)
    os.makedirs(os.path.join(copies, "depthmap"))
    os.makedirs(os.path.join(copies, "intensity"))
    a = timed(["cp"] + maps + [os.path.join(copies, "depthmap")])
    b = timed(["cp"] + images + [os.path.join(copies, "intensity")])
    return a[0] + b[0], max(a[1], b[1])

split()
cp()
samples = [(split(), cp()) for _ in range(runs)]
split_wall = statistics.median(s[0][0] for s in samples)
split_rss = statistics.median(s[0][1] for s in samples)
cp_wall = statistics.median(s[1][0] for s in samples)
cp_rss = statistics.median(s[1][1] for s in samples)
print("%6d %12.3f %12.3f %8.2f %14.1f %14.1f" % (n, split_wall, cp_wall, split_wall / cp_wall, split_rss, cp_rss))
MEASURE
    rm -rf "$scene"
done
