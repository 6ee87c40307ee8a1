#!/bin/sh
# Builds the profile fuzzer in the fuzz tree (scripts/fuzz-tree.sh: clang,
# libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs it for a
# bounded time over a corpus seeded with small profiles.
#   gui/fuzz/run.sh [seconds]   (default 30)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
tree=${KV_FUZZ_BUILD:-$src/build/fuzz}
out=$tree/runs/gui
seconds=${1:-30}

KV_FUZZ_BUILD=$tree sh "$src/scripts/fuzz-tree.sh" fuzz_profile
mkdir -p "$out/corpus"
cp -n "$here"/seeds/* "$out/corpus/" 2>/dev/null || true
exec "$tree/fuzz/fuzz_profile" "$out/corpus" -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=2048 -timeout=10
