#!/usr/bin/env bash
# Writes the Cu K-edge demonstration data set (image stacks with two copper
# phases, two reference spectra and demo.bat) into a folder, by default
# ./lumetra-demo, and runs its batch in Lumetra: the stack is loaded, a 2D
# analysis with edge position and LCF runs, and the maps land in maps/ as PNG,
# text and TIFF. Builds what is missing first.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
demo="${1:-$PWD/lumetra-demo}"
"$here/tools/install-deps.sh"
build="$here/build"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DLUMETRA_BUILD_TESTS=OFF -DLUMETRA_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target lumetra-demo -j"$(nproc)"
"$build/tools/lumetra-demo" "$demo"
exec "$here/run.sh" -b "$(cd "$demo" && pwd)/demo.bat" -x
