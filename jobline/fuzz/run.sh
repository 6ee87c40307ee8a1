#!/bin/sh
# Builds the job line stream fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time over a corpus
# seeded with the streams of a new and of a filled job line. Compiles the
# runtime, the job line, the helpers and the parts of the generic line it
# uses directly, so that it needs nothing else of the tree; it runs without a
# registry, so the held data take the job line's own stand-ins and sub-lines
# its own class object.
#   jobline/fuzz/run.sh [seconds]   (default 30)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
out=${KV_FUZZ_BUILD:-$src/build-fuzz}/jobline
seconds=${1:-30}

mkdir -p "$out/corpus"
jobline_sources=$(ls "$src"/jobline/*.cpp | grep -v '/Module\.cpp$')
# shellcheck disable=SC2086
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize=vptr -DKV_FUZZ_MAIN \
    -I"$src" -I"$src/platform/com/include" -I"$src/platform/storage/include" -I"$src/planobjects" \
    -I"$src/jobline" -I"$src/jobline/tests" -I"$src/jobline/tests/support" \
    "$src"/platform/com/src/*.cpp $jobline_sources "$src"/planobjects/helpers/*.cpp \
    "$src/line/StreamIO.cpp" "$src/line/LineColl.cpp" \
    "$src/jobline/tests/JobLineStreamFuzz.cpp" "$src/jobline/tests/support/TestSupport.cpp" \
    -ldl -lpthread -o "$out/fuzz_jobline_stream"

# An empty registry of its own: nothing registered on this machine takes part.
: > "$out/registry.txt"
export KORVELT_REGISTRY="$out/registry.txt"
export KV_FUZZ_SEEDS="$out/corpus"
exec "$out/fuzz_jobline_stream" "$out/corpus" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10
