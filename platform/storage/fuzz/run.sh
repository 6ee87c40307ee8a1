#!/bin/sh
# Builds the compound-file fuzzer in the fuzz tree (scripts/fuzz-tree.sh:
# clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs it
# for a bounded time over a corpus seeded with the compound-file test files.
#   platform/storage/fuzz/run.sh [seconds]   (default 30)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../../.." && pwd)
tree=${KV_FUZZ_BUILD:-$src/build/fuzz}
out=$tree/runs/storage
seconds=${1:-30}
data=${KV_TEST_DATA:-$src/../shared/testdata}

KV_FUZZ_BUILD=$tree sh "$src/scripts/fuzz-tree.sh" fuzz_storage
mkdir -p "$out/corpus"
if [ -d "$data/compound-files" ]; then
    for f in "$data"/compound-files/*; do
        case "$f" in *.md|*.txt) continue ;; esac
        cp -n "$f" "$out/corpus/" 2>/dev/null || true
    done
fi
exec "$tree/fuzz/fuzz_storage" "$out/corpus" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10
