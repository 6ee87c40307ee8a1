#!/bin/sh
# Builds the network view type fuzzer in the fuzz tree (scripts/fuzz-tree.sh:
# clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs it
# for a bounded time over a corpus seeded with a "NetViewFrm" stream of one
# type of each kind: single records and whole streams.
#   netview/fuzz/run.sh [seconds]   (default 30)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
tree=${KV_FUZZ_BUILD:-$src/build/fuzz}
out=$tree/runs/netview
seconds=${1:-30}

KV_FUZZ_BUILD=$tree sh "$src/scripts/fuzz-tree.sh" fuzz_net_view_types
mkdir -p "$out/corpus"
: > "$out/registry.txt"
export KORVELT_REGISTRY="$out/registry.txt"
export KV_FUZZ_SEEDS="$out/corpus"
exec "$tree/fuzz/fuzz_net_view_types" "$out/corpus" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10
