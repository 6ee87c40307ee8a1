#!/bin/sh
# Configures the fuzz tree once (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, libFuzzer's coverage in every library) and
# builds the named fuzz targets of it, or all of them. The libraries are
# compiled once for every fuzz target, in parallel by Ninja.
#   scripts/fuzz-tree.sh [target...]
# The tree is $KV_FUZZ_BUILD (default build/fuzz of the source tree).
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
tree=${KV_FUZZ_BUILD:-$src/build/fuzz}
if [ ! -f "$tree/build.ninja" ]; then
    cmake -S "$src" -B "$tree" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
          -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O1" \
          -DKV_SANITIZE=ON -DKV_FUZZERS=ON -DKV_BENCHMARKS=OFF -DCMAKE_UNITY_BUILD=ON -DKV_LLD=ON >/dev/null
fi
# KV_FUZZ_BUILT: the caller has built every fuzz target already (the runs
# then share the tree without starting a build each).
[ -z "${KV_FUZZ_BUILT:-}" ] || exit 0
[ $# -gt 0 ] || set -- fuzzers
cmake --build "$tree" --target "$@"
