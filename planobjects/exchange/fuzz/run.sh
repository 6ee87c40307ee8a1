#!/bin/sh
# Builds the exchange fuzzers in the fuzz tree (scripts/fuzz-tree.sh: clang,
# libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) with the plan's
# components, and runs each for a third of the bounded time over a corpus seeded
# with the exchange documents of seeds/: the reader (the XML document object
# and the position reader) and the imports (the structure dialog and the three
# Ravix import drivers). Each input is read into a scratch plan that must
# still save and load. The workbook reader (the Excel stand-in's
# Workbooks.Open) runs over the workbooks of workbook-seeds/.
#   planobjects/exchange/fuzz/run.sh [seconds]   (default 30)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../../.." && pwd)
tree=${KV_FUZZ_BUILD:-$src/build/fuzz}
seconds=${1:-30}
third=$(( (seconds + 2) / 3 ))

KV_FUZZ_BUILD=$tree sh "$src/scripts/fuzz-tree.sh" fuzz_exchange_reader fuzz_exchange_imports fuzz_exchange_workbook
export KORVELT_REGISTRY="$tree/registry.txt"
for target in reader imports; do
    out=$tree/runs/exchange-$target
    mkdir -p "$out/corpus"
    cp -n "$here"/seeds/* "$out/corpus/" 2>/dev/null || true
    "$tree/fuzz/fuzz_exchange_$target" "$out/corpus" -max_total_time="$third" -max_len=16384 \
        -rss_limit_mb=2048 -timeout=20 -dict="$here/exchange.dict"
done
out=$tree/runs/exchange-workbook
mkdir -p "$out/corpus"
cp -n "$here"/workbook-seeds/* "$out/corpus/" 2>/dev/null || true
"$tree/fuzz/fuzz_exchange_workbook" "$out/corpus" -max_total_time="$third" -max_len=16384 -rss_limit_mb=2048 -timeout=20
