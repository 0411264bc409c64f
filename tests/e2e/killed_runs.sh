#!/usr/bin/env bash
# Shows that a split killed at random points (SIGKILL, SIGTERM, SIGINT) never leaves a file half
# written: every file is the scene's own or the whole file a full run writes, no temporary
# stays beyond the next run, and the next run ends as a run on a fresh scene does.
#
#   tests/e2e/killed_runs.sh QORAL SOURCE_DIR [ROUNDS]
set -euo pipefail
qoral=$1
source_dir=$2
rounds=${3:-25}

work=$(mktemp -d "${TMPDIR:-/tmp}/killed_runs.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$source_dir/scripts/make_scene.py" --type 12 --points 150 "$work/original" >/dev/null
# A reconstruction as large as real ones, so that kills land in the middle of its copy too.
head -c $((96 << 20)) /dev/urandom >"$work/original/capture/sfm_data.bin"
# The split only reads the capture and writes new files: the copies share the capture's files.
cp -al "$work/original" "$work/reference"
"$qoral" split "$work/reference" >/dev/null

# Each file of the scene, with its checksum, by its path inside the scene.
files_of() { (cd "$1" && find . -type f ! -name '.~zano-*.tmp' -exec md5sum {} + | sort -k 2); }
temporaries_in() { find "$1" -name '.~zano-*.tmp'; }

files_of "$work/original" >"$work/original.sums"
files_of "$work/reference" >"$work/reference.sums"
sort -u "$work/original.sums" "$work/reference.sums" >"$work/known.sums"
signals=(KILL TERM INT)
left_behind=0
for round in $(seq "$rounds"); do
    scene="$work/scene"
    rm -rf "$scene"
    cp -al "$work/original" "$scene"
    # Job control off: SIGINT reaches a background job only when it is not ignored there.
    (trap - INT; exec "$qoral" split "$scene" >/dev/null 2>&1) &
    pid=$!
    signal=${signals[$((RANDOM % 3))]}
    sleep "0.$(printf '%03d' $((RANDOM % 500)))"
    kill -s "$signal" "$pid" 2>/dev/null || true
    { wait "$pid"; } 2>/dev/null || true

    # Every file is one the scene had or one a whole run writes, byte for byte.
    files_of "$scene" | sort >"$work/now.sums"
    strangers=$(comm -23 "$work/now.sums" "$work/known.sums")
    if [ -n "$strangers" ]; then
        echo "round $round (SIG$signal): files that are neither the scene's nor a whole run's:" >&2
        echo "$strangers" >&2
        exit 1
    fi
    # A temporary can outlive only a process killed between naming its file and renaming it.
    while read -r temporary; do
        [ -z "$temporary" ] && continue
        case "$(basename "$temporary")" in
            ".~zano-$pid-"*) left_behind=$((left_behind + 1)) ;;
            *) echo "round $round: $temporary is not of the killed run" >&2; exit 1 ;;
        esac
    done <<<"$(temporaries_in "$scene")"

    # The next run removes what the killed one left and ends as a run on a fresh scene.
    if ! "$qoral" split "$scene" >/dev/null 2>&1; then
        echo "round $round (SIG$signal): the run after the kill failed" >&2
        exit 1
    fi
    if [ -n "$(temporaries_in "$scene")" ]; then
        echo "round $round (SIG$signal): temporaries left after the next run:" >&2
        temporaries_in "$scene" >&2
        exit 1
    fi
    files_of "$scene" >"$work/now.sums"
    if ! cmp -s "$work/now.sums" "$work/reference.sums"; then
        echo "round $round (SIG$signal): the next run wrote other files than a full run" >&2
        diff "$work/now.sums" "$work/reference.sums" >&2 || true
        exit 1
    fi
done
echo "$rounds killed runs: no file half written, $left_behind temporaries named at the kill, none after the next run"
