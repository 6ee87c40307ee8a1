#!/bin/sh
# Builds the host stream fuzzer in the fuzz tree (scripts/fuzz-tree.sh) and
# runs it for a bounded time over a corpus of one settings block and one
# compressed stream.
#   host/fuzz/run.sh [seconds]   (default 30)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
tree=${KV_FUZZ_BUILD:-$src/build/fuzz}
out=$tree/runs/host
seconds=${1:-30}

KV_FUZZ_BUILD=$tree sh "$src/scripts/fuzz-tree.sh" fuzz_host_streams
mkdir -p "$out/corpus"
# A4 with 20 mm margins at full scale, as an engine saves it.
printf '\001\010\122\000\000\004\164\000\000\320\007\000\000\320\007\000\000\320\007\000\000\320\007\000\000\000\000\000\000\000\000\360\077\000\000\000\000\000\000\360\077' \
    > "$out/corpus/settings"
# "abc" compressed: version, one block of 3 bytes, the end mark.
printf '\001\003\000\000\000\013\000\000\000\170\234\113\114\112\006\000\002\115\001\047\000\000\000\000' \
    > "$out/corpus/compressed"
exec "$tree/fuzz/fuzz_host_streams" "$out/corpus" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10
