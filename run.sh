#!/usr/bin/env bash
# Installs what is missing, builds Lumetra (incrementally) and starts it;
# every argument is passed to the program. LUMETRA_EARLIER=1 builds and
# starts the earlier edition (lumetra-earlier) instead.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/tools/install-deps.sh"
build="$here/build"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DLUMETRA_BUILD_TESTS=OFF -DLUMETRA_BUILD_BENCH=OFF >/dev/null
fi
program=lumetra
if [ "${LUMETRA_EARLIER:-0}" = 1 ]; then
    program=lumetra-earlier
fi
cmake --build "$build" --target "$program" -j"$(nproc)"
# Without any display (a headless machine or container) Qt cannot open a
# window; fall back to the offscreen platform instead of aborting.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh: no display found, using QT_QPA_PLATFORM=offscreen" >&2
    export QT_QPA_PLATFORM=offscreen
fi
exec "$build/$program" "$@"
