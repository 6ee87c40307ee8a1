#!/usr/bin/env bash
# Installs what is needed and builds one tree with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer (line tables only: enough for the
# sanitizers' stack traces) and libFuzzer's coverage in every library: the
# test programs, the benchmarks and the fuzz targets all link the same
# libraries, compiled once. Then it runs every test and, beside the tests,
# gives every loader that has a fuzz script a short bounded run over its
# regression corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build/sanitize
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O1" \
      -DKV_SANITIZE=ON -DKV_FUZZERS=ON -DKV_BENCHMARKS=ON -DCMAKE_UNITY_BUILD=ON -DKV_LLD=ON -DKV_TEST_PCH=ON -DKV_CODE_PCH=ON >/dev/null
# CPU seconds (user and system) of every finished child process so far.
# `times` must run in this shell (in a pipe or $(...) it counts a subshell's),
# so it writes a file that cpu_so_far reads.
cpu_so_far() {
  tail -1 build/times.txt | awk '{ s = 0; for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); s += p[1] * 60 + p[2] }
                                   printf "%.0f", s }'
}
SECONDS=0
cmake --build "$build"
times > build/times.txt
echo "test.sh: phase build $SECONDS s, $(cpu_so_far) s of CPU since the start"
# intercept_tls_get_addr=0: the leak checker's tracer otherwise crashes now and then at
# the exit of a process that loaded many libraries with thread-local storage.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The fuzz targets were built with the tests. Each fuzz run is bounded by
# wall time, so the runs go beside ctest (two at a time, or a quarter of the
# cores): they fill the cores that the tests' tail leaves idle instead of
# adding their seconds after it.
export KV_FUZZ_BUILD="$PWD/$build"
export KV_FUZZ_BUILT=1
# Every run replays its whole regression corpus first, however short its bound.
# Beyond that a run only takes cores from ctest on a machine of fewer than four:
# there it searches for 2 seconds instead of 20 (KV_FUZZ_SECONDS sets it).
if [ "$(nproc)" -ge 4 ]; then fuzz_seconds=20; else fuzz_seconds=2; fi
export KV_FUZZ_SECONDS=${KV_FUZZ_SECONDS:-$fuzz_seconds}
fuzz_one() {
  script=$1
  log="build/fuzz-$(echo "$script" | tr / _).log"
  if sh "$script" "$KV_FUZZ_SECONDS" > "$log" 2>&1; then
    echo "fuzzing: $script passed"
  else
    echo "fuzzing: $script FAILED"
    tail -40 "$log"
    return 1
  fi
}
export -f fuzz_one
runs=$(( $(nproc) / 4 )); [ "$runs" -ge 2 ] || runs=2
scripts=()
for script in */fuzz/run.sh */*/fuzz/run.sh; do
  if [ -f "$script" ]; then scripts+=("$script"); fi
done
# The scripts that run several targets one after another go first.
for script in "${scripts[@]}"; do
  echo "$(grep -c -- '-max_total_time' "$script") $script"
done | sort -rn -k1,1 | cut -d' ' -f2- |
  xargs -P "$runs" -I{} bash -c 'fuzz_one "$1"' _ {} > build/fuzz-summary.log 2>&1 &
fuzzing=$!

SECONDS=0
tests=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || tests=$?
echo "test.sh: phase tests $SECONDS s"
fuzz=0
wait "$fuzzing" || fuzz=$?
times > build/times.txt
echo "test.sh: phase tests and fuzzing $SECONDS s, $(cpu_so_far) s of CPU since the start"
cat build/fuzz-summary.log
if [ "$tests" -ne 0 ] || [ "$fuzz" -ne 0 ]; then
  echo "test.sh: tests exit $tests, fuzzing exit $fuzz"
  exit 1
fi
