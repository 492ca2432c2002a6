#!/usr/bin/env bash
# Installs what is missing, builds Lumetra (incrementally) and starts it;
# every argument is passed to the program.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/tools/install-deps.sh"
build="$here/build"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DLUMETRA_BUILD_TESTS=OFF -DLUMETRA_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target lumetra -j"$(nproc)"
exec "$build/lumetra" "$@"
