#!/usr/bin/env bash
# Installs what is needed, builds the tree with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
      -DKV_SANITIZE=ON -DKV_BENCHMARKS=ON >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# A short bounded fuzz run of every loader that has a fuzz script (libFuzzer needs clang).
if command -v clang++ >/dev/null 2>&1; then
  for script in */fuzz/run.sh */*/fuzz/run.sh; do
    [ -f "$script" ] || continue
    echo "fuzzing: $script"
    KV_FUZZ_BUILD="$PWD/build/fuzz" sh "$script" "${KV_FUZZ_SECONDS:-20}" > "build/fuzz-$(echo "$script" | tr / _).log" 2>&1 \
      || { tail -40 "build/fuzz-$(echo "$script" | tr / _).log"; exit 1; }
  done
fi
