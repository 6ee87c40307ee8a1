#!/bin/sh
# Builds the compound-file fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time over a corpus
# seeded with the compound-file test files. Compiles the runtime and the
# storage sources directly, so that it needs nothing else of the tree.
#   platform/storage/fuzz/run.sh [seconds]   (default 30)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../../.." && pwd)
out=${KV_FUZZ_BUILD:-$src/build-fuzz}/storage
seconds=${1:-30}
data=${KV_TEST_DATA:-$src/../shared/testdata}

mkdir -p "$out/corpus"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize=vptr \
    -I"$src/platform/com/include" -I"$src/platform/storage/include" \
    "$src"/platform/com/src/*.cpp "$src"/platform/storage/src/*.cpp \
    "$here/fuzz_open.cpp" "$here/walk.cpp" -ldl -lpthread -o "$out/fuzz_storage"

if [ -d "$data/compound-files" ]; then
    for f in "$data"/compound-files/*; do
        case "$f" in *.md|*.txt) continue ;; esac
        cp -n "$f" "$out/corpus/" 2>/dev/null || true
    done
fi
exec "$out/fuzz_storage" "$out/corpus" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10
