#!/bin/sh
# Builds the profile fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time over a corpus
# seeded with small profiles. Compiles the runtime, the window and drawing
# layers, the XML layer, the host's XML node objects and the framework's
# sources directly, so that it needs nothing else of the tree.
#   gui/fuzz/run.sh [seconds]   (default 30)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
out=${KV_FUZZ_BUILD:-$src/build-fuzz}/gui
seconds=${1:-30}

mkdir -p "$out/corpus"
gui_sources=$(ls "$src"/gui/*.cpp "$src"/gui/profile/*.cpp "$src"/gui/bands/*.cpp "$src"/gui/menus/*.cpp \
    "$src"/gui/status/*.cpp | grep -v '/Module\.cpp$')
# shellcheck disable=SC2046,SC2086
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize=vptr \
    -I"$src" -I"$src/gui" -I"$src/host/src" \
    -I"$src/platform/com/include" -I"$src/platform/storage/include" -I"$src/platform/win/include" \
    -I"$src/platform/gdi/include" -I"$src/platform/xml/include" \
    $(pkg-config --cflags libxml-2.0 cairo cairo-ft fontconfig freetype2 libjpeg) \
    "$src"/platform/com/src/*.cpp "$src"/platform/storage/src/*.cpp "$src"/platform/win/src/*.cpp \
    "$src"/platform/win/src/controls/*.cpp "$src"/platform/gdi/src/*.cpp "$src"/platform/xml/src/*.cpp \
    "$src/host/src/XmlNode.cpp" $gui_sources "$here/ProfileFuzz.cpp" \
    $(pkg-config --libs libxml-2.0 cairo cairo-ft cairo-pdf cairo-png fontconfig freetype2 libjpeg) \
    -ldl -lpthread -o "$out/fuzz_profile"

cp -n "$here"/seeds/* "$out/corpus/" 2>/dev/null || true
exec "$out/fuzz_profile" "$out/corpus" -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=2048 -timeout=10
