#!/bin/sh
# Builds the network view's fuzzers in the fuzz tree (scripts/fuzz-tree.sh:
# clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each for a bounded time over a corpus of its own:
# - fuzz_net_view_types: the view type readers, seeded with a "NetViewFrm"
#   stream of one type of each kind (single records and whole streams);
# - fuzz_net_view_data: the view's stream "FormNetViewData" loaded by a view
#   of a plan of two jobs and a link, and the same bytes as its settings
#   block, seeded with the stream the view saves; the plan must stay as it
#   was and a count larger than the stream must be refused before anything
#   is allocated.
#   netview/fuzz/run.sh [seconds]   (default 30 each)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
tree=${KV_FUZZ_BUILD:-$src/build/fuzz}
seconds=${1:-30}

KV_FUZZ_BUILD=$tree sh "$src/scripts/fuzz-tree.sh" fuzz_net_view_types fuzz_net_view_data

out=$tree/runs/netview
mkdir -p "$out/corpus"
: > "$out/registry.txt"
KORVELT_REGISTRY="$out/registry.txt" KV_FUZZ_SEEDS="$out/corpus" \
    "$tree/fuzz/fuzz_net_view_types" "$out/corpus" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -timeout=10

# The view and the plan need the components registered in the fuzz tree.
out=$tree/runs/netview-data
mkdir -p "$out/corpus"
KORVELT_REGISTRY="$tree/registry.txt" KV_FUZZ_SEEDS="$out/corpus" \
    "$tree/fuzz/fuzz_net_view_data" "$out/corpus" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -malloc_limit_mb=64 -timeout=10
