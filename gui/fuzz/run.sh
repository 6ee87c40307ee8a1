#!/bin/sh
# Builds the profile and picture fuzzers in the fuzz tree (scripts/fuzz-tree.sh:
# clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each for half the bounded time over a corpus seeded with small profiles,
# bitmap files and picture containers.
#   gui/fuzz/run.sh [seconds]   (default 30)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
tree=${KV_FUZZ_BUILD:-$src/build/fuzz}
out=$tree/runs/gui
seconds=${1:-30}
half=$(( (seconds + 1) / 2 ))

KV_FUZZ_BUILD=$tree sh "$src/scripts/fuzz-tree.sh" fuzz_profile fuzz_pictures
mkdir -p "$out/corpus" "$out/pictures"
cp -n "$here"/seeds/* "$out/corpus/" 2>/dev/null || true
cp -n "$here"/picture-seeds/* "$out/pictures/" 2>/dev/null || true
"$tree/fuzz/fuzz_profile" "$out/corpus" -max_total_time="$half" -max_len=8192 -rss_limit_mb=2048 -timeout=10
exec "$tree/fuzz/fuzz_pictures" "$out/pictures" -max_total_time="$half" -max_len=4096 -rss_limit_mb=2048 -timeout=10
