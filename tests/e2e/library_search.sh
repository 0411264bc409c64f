#!/usr/bin/env bash
# Shows that the command and its library look for the libraries they need only beside
# themselves and where the system keeps them, never in the current folder: a scene folder may
# hold files of any name, and a run started inside it must not load one of them as code.
#
#   tests/e2e/library_search.sh QORAL SOURCE_DIR
set -euo pipefail
qoral=$1
source_dir=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/library_search.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$source_dir/scripts/make_scene.py" --type 12 --points 2 "$work/scene" >/dev/null
# Files named as the libraries the command and the split library need, none of them a library:
# loading any of them stops the program before its first line.
for name in libstdc++.so.6 libgcc_s.so.1 libc.so.6 libm.so.6 libQORAL_Runtime.so; do
    printf 'not a library' >"$work/scene/$name"
done
cd "$work/scene"
if ! output=$("$qoral" split "$work/scene" 2>&1); then
    echo "a run started in a folder that holds files named as libraries failed:" >&2
    echo "$output" >&2
    exit 1
fi
case "$output" in
*"all done"*) ;;
*)
    echo "the run did not end: $output" >&2
    exit 1
    ;;
esac
echo "the libraries came from beside the command and the system, not from the current folder"
