#!/bin/sh
# Builds the job line stream fuzzer in the fuzz tree (scripts/fuzz-tree.sh:
# clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs it
# for a bounded time over a corpus seeded with the streams of a new and of a
# filled job line. It runs without a registry, so the held data take the job
# line's own stand-ins and sub-lines its own class object.
#   jobline/fuzz/run.sh [seconds]   (default 30)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
tree=${KV_FUZZ_BUILD:-$src/build/fuzz}
out=$tree/runs/jobline
seconds=${1:-30}

KV_FUZZ_BUILD=$tree sh "$src/scripts/fuzz-tree.sh" fuzz_jobline_stream
mkdir -p "$out/corpus"
# An empty registry of its own: nothing registered on this machine takes part.
: > "$out/registry.txt"
export KORVELT_REGISTRY="$out/registry.txt"
export KV_FUZZ_SEEDS="$out/corpus"
exec "$tree/fuzz/fuzz_jobline_stream" "$out/corpus" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10
