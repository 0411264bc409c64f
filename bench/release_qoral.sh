# The qoral command a bench measures, in $qoral. Sourced by the bench scripts, from the project's
# root; their measurements time each run by bench/timing.py.
#
# QORAL_BIN names a folder of binaries to measure as they are (no build). Without it the release
# preset is built, only what a run of qoral loads, in QORAL_BUILD (default build/release).

if [ -n "${QORAL_BIN:-}" ]; then
    qoral=$(cd "$QORAL_BIN" && pwd)/qoral
else
    build=${QORAL_BUILD:-build/release}
    cmake --preset release -B "$build" >/dev/null
    cmake --build "$build" -j "$(nproc)" --target qoral QORAL_Split QORAL_Runtime zano_codecs >/dev/null
    qoral=$PWD/$build/bin/qoral
fi
