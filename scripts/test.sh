#!/usr/bin/env bash
# Installs what is needed and builds one tree with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer (line tables only: enough for the
# sanitizers' stack traces) and libFuzzer's coverage in every library: the
# test programs, the benchmarks and the fuzz targets all link the same
# libraries, compiled once. Then it runs every test and gives every loader
# that has a fuzz script a short bounded run over its regression corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build/sanitize
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O1" \
      -DKV_SANITIZE=ON -DKV_FUZZERS=ON -DKV_BENCHMARKS=ON -DCMAKE_UNITY_BUILD=ON >/dev/null
cmake --build "$build"
# intercept_tls_get_addr=0: the leak checker's tracer otherwise crashes now and then at
# the exit of a process that loaded many libraries with thread-local storage.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# The fuzz targets were built with the tests: a bounded run of each, several
# at a time (each run is one process; at most four at once keep the memory
# of the runs bounded).
export KV_FUZZ_BUILD="$PWD/$build"
export KV_FUZZ_BUILT=1
fuzz_one() {
  script=$1
  log="build/fuzz-$(echo "$script" | tr / _).log"
  if sh "$script" "${KV_FUZZ_SECONDS:-20}" > "$log" 2>&1; then
    echo "fuzzing: $script passed"
  else
    echo "fuzzing: $script FAILED"
    tail -40 "$log"
    return 1
  fi
}
export -f fuzz_one
runs=$(nproc); [ "$runs" -le 4 ] || runs=4
scripts=()
for script in */fuzz/run.sh */*/fuzz/run.sh; do
  if [ -f "$script" ]; then scripts+=("$script"); fi
done
printf '%s\n' "${scripts[@]}" | xargs -P "$runs" -I{} bash -c 'fuzz_one "$1"' _ {}
