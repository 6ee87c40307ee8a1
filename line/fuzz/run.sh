#!/bin/sh
# Builds the line stream fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time over a corpus
# seeded with the streams of a small tree of lines. Compiles the runtime, the
# line and its test objects directly, so that it needs nothing else of the
# tree; the data type and the line class are registered by the fuzz target
# itself, in a registry file of its own.
#   line/fuzz/run.sh [seconds]   (default 30)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
out=${KV_FUZZ_BUILD:-$src/build-fuzz}/line
seconds=${1:-30}

mkdir -p "$out/corpus"
line_sources=$(ls "$src"/line/*.cpp | grep -v '/Module\.cpp$')
# shellcheck disable=SC2086
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize=vptr -DKV_FUZZ_MAIN \
    -I"$src" -I"$src/platform/com/include" -I"$src/platform/storage/include" \
    -I"$src/line" -I"$src/line/tests" \
    "$src"/platform/com/src/*.cpp $line_sources \
    "$src/line/tests/LineStreamFuzz.cpp" "$src/line/tests/support/MemStream.cpp" \
    "$src/line/tests/support/TestObjects.cpp" "$here/Seeds.cpp" \
    -ldl -lpthread -o "$out/fuzz_line_stream"

: > "$out/registry.txt"
export KORVELT_REGISTRY="$out/registry.txt"
export KV_FUZZ_SEEDS="$out/corpus"
exec "$out/fuzz_line_stream" "$out/corpus" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10
