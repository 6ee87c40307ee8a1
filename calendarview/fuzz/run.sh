#!/bin/sh
# Builds the calendar view's fuzzers in the fuzz tree (scripts/fuzz-tree.sh:
# clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each for a bounded time over a corpus of its own:
# - fuzz_calendar_view_types: the view type readers, seeded with a
#   "FormViews" stream of two types (single records, clipboard blocks and
#   whole streams);
# - fuzz_calendar_view_data: the view's stream "FormViewData", seeded with
#   the stream of a view with changed settings; a count that asks for more
#   than the stream holds must be refused before anything is allocated.
#   calendarview/fuzz/run.sh [seconds]   (default 30 each)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
tree=${KV_FUZZ_BUILD:-$src/build/fuzz}
seconds=${1:-30}

KV_FUZZ_BUILD=$tree sh "$src/scripts/fuzz-tree.sh" fuzz_calendar_view_types fuzz_calendar_view_data
for target in fuzz_calendar_view_types fuzz_calendar_view_data; do
    out=$tree/runs/calendarview/$target
    mkdir -p "$out/corpus"
    : > "$out/registry.txt"
    KORVELT_REGISTRY="$out/registry.txt" KV_FUZZ_SEEDS="$out/corpus" \
        "$tree/fuzz/$target" "$out/corpus" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
        -malloc_limit_mb=64 -timeout=10
done
