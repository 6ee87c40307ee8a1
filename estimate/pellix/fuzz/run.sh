#!/bin/sh
# Builds Pellix's fuzzer in the fuzz tree (scripts/fuzz-tree.sh: clang,
# libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs it for a
# bounded time over a corpus seeded with a packed buffer, a block stream and a
# "Cache" stream that the fuzz target writes itself.
#   estimate/pellix/fuzz/run.sh [seconds]   (default 30)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../../.." && pwd)
tree=${KV_FUZZ_BUILD:-$src/build/fuzz}
out=$tree/runs/pellix
seconds=${1:-30}

KV_FUZZ_BUILD=$tree sh "$src/scripts/fuzz-tree.sh" fuzz_pellix
mkdir -p "$out/corpus"
export KV_FUZZ_SEEDS="$out/corpus"
exec "$tree/fuzz/fuzz_pellix" "$out/corpus" -max_total_time="$seconds" -max_len=131072 -rss_limit_mb=2048 -timeout=10
