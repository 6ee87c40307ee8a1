#!/bin/sh
# Builds the view type, model record, selection record, paste and view state fuzzers in the fuzz tree (scripts/fuzz-tree.sh:
# clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs it
# each for a bounded time over a corpus seeded with small records.
#   tableview/fuzz/run.sh [seconds]   (default 30, each)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
tree=${KV_FUZZ_BUILD:-$src/build/fuzz}
out=$tree/runs/tableview
seconds=${1:-30}

KV_FUZZ_BUILD=$tree sh "$src/scripts/fuzz-tree.sh" fuzz_view_types fuzz_view_model fuzz_view_selection fuzz_view_paste fuzz_view_state
mkdir -p "$out/corpus" "$out/model-corpus" "$out/selection-corpus" "$out/paste-corpus" "$out/state-corpus"
cp -n "$here"/seeds/* "$out/corpus/" 2>/dev/null || true
cp -n "$here"/model-seeds/* "$out/model-corpus/" 2>/dev/null || true
cp -n "$here"/selection-seeds/* "$out/selection-corpus/" 2>/dev/null || true
cp -n "$here"/paste-seeds/* "$out/paste-corpus/" 2>/dev/null || true
cp -n "$here"/state-seeds/* "$out/state-corpus/" 2>/dev/null || true
"$tree/fuzz/fuzz_view_types" "$out/corpus" -max_total_time="$seconds" -max_len=1024 -rss_limit_mb=2048 -timeout=10
"$tree/fuzz/fuzz_view_model" "$out/model-corpus" -max_total_time="$seconds" -max_len=1024 -rss_limit_mb=2048 -timeout=10
"$tree/fuzz/fuzz_view_selection" "$out/selection-corpus" -max_total_time="$seconds" -max_len=1024 -rss_limit_mb=2048 -timeout=10
"$tree/fuzz/fuzz_view_paste" "$out/paste-corpus" -max_total_time="$seconds" -max_len=1024 -rss_limit_mb=2048 -timeout=10
exec "$tree/fuzz/fuzz_view_state" "$out/state-corpus" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 -timeout=10
