#!/bin/sh
# Builds the expanding filter's and the text search's fuzzers in the fuzz tree
# (scripts/fuzz-tree.sh: clang, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for half the bounded time over a
# corpus seeded with small zlib streams and HTML documents.
#   dbfilters/fuzz/run.sh [seconds]   (default 30)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
tree=${KV_FUZZ_BUILD:-$src/build/fuzz}
seconds=${1:-30}
half=$(( (seconds + 1) / 2 ))

KV_FUZZ_BUILD=$tree sh "$src/scripts/fuzz-tree.sh" fuzz_unzip_filter fuzz_blob_find
for target in unzip_filter blob_find; do
    out=$tree/runs/dbfilters/$target
    mkdir -p "$out/corpus"
    cp -n "$here"/seeds/"$target"-* "$out/corpus/" 2>/dev/null || true
    "$tree/fuzz/fuzz_$target" "$out/corpus" -max_total_time="$half" -max_len=65536 -rss_limit_mb=2048 -timeout=10
done
