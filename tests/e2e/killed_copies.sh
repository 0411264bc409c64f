#!/usr/bin/env bash
# Shows that, where every run has the same process number as in a container, a split killed
# while it writes an image map's copy leaves no named temporary, one killed in the moment the
# copy has a name leaves it only until the next run with that number, and the tree is then that
# of a run never killed. strace kills the runs at the system call, in fresh pid namespaces; without
# unshare --pid or strace the test is skipped (exit 77).
#
#   tests/e2e/killed_copies.sh QORAL SOURCE_DIR
set -euo pipefail
qoral=$1
source_dir=$2

if ! unshare --pid --fork true 2>/dev/null || ! command -v strace >/dev/null; then
    echo "needs unshare --pid (root) and strace"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/killed_copies.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The leak check cannot run under a tracer.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

python3 "$source_dir/scripts/make_scene.py" --type 14 --points 2 "$work/original" >/dev/null
head -c $((4 << 20)) /dev/urandom >"$work/original/capture/D0_normal.png"
map=caches/imagemap/0_normal.png
cp -al "$work/original" "$work/reference"
"$qoral" split "$work/reference" >/dev/null

# Runs the split as the same process of a fresh pid namespace each time, under strace with the
# arguments given.
split_traced() {
    local scene=$1
    shift
    unshare --pid --fork strace -f -qq "$@" "$qoral" split "$scene" >/dev/null 2>&1
}
temporaries_in() { find "$1" -name '.~zano-*'; }

scene=$work/scene
for moment in copy rename; do
    rm -rf "$scene"
    cp -al "$work/original" "$scene"
    "$qoral" split "$scene" >/dev/null
    printf 'old map' >"$scene/$map"
    # The map's copy is the run's first: its first call moves all of its bytes, and the second,
    # which finds the end, is where it is killed with the whole copy written. Its rename is the
    # run's first.
    if [ "$moment" = copy ]; then
        call=copy_file_range:when=2
    else
        call=rename:when=1
    fi
    split_traced "$scene" -o /dev/null -e trace="${call%%:*}" -e inject="${call%%:*}:error=EINTR:signal=KILL:${call#*:}" ||
        true
    if [ "$(cat "$scene/$map")" != "old map" ]; then
        echo "killed at the $moment: the old map did not stay" >&2
        exit 1
    fi
    left=$(temporaries_in "$scene")
    if [ "$moment" = copy ] && [ -n "$left" ]; then
        echo "killed while it wrote the copy, the split left a named temporary: $left" >&2
        exit 1
    fi
    if [ "$moment" = rename ] && [ -z "$left" ]; then
        echo "killed at the rename, the split left no named temporary: the kill missed its moment" >&2
        exit 1
    fi
    split_traced "$scene" -o "$work/next.trace" -e trace=getpid
    if [ -n "$left" ] && ! grep -Eq "getpid\(\) += $(basename "$left" | cut -d- -f2)\$" "$work/next.trace"; then
        echo "the next run had another process number than the one in $left" >&2
        exit 1
    fi
    if [ -n "$(temporaries_in "$scene")" ]; then
        echo "killed at the $moment, temporaries stay past the next run:" >&2
        temporaries_in "$scene" >&2
        exit 1
    fi
    if ! diff -r "$scene" "$work/reference" >&2; then
        echo "killed at the $moment, the next run wrote another tree than a run never killed" >&2
        exit 1
    fi
done
echo "killed while writing the copy: no named temporary; killed at its rename: one, removed by the next run of the same number"
