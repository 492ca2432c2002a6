#!/usr/bin/env bash
# Installs what is missing, builds every test (incrementally) with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs them headless.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/tools/install-deps.sh"
build="$here/build-test"
launcher=()
# A compiler cache, where the machine has one, makes rebuilds in fresh
# checkouts cheap; the build is the same without it.
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
        -DLUMETRA_SANITIZE=ON -DLUMETRA_SHARED_CORE=ON -DLUMETRA_BUILD_TESTS=ON -DLUMETRA_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
