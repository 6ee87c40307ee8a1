#!/usr/bin/env bash
# The main job: installs what is needed, builds the release tree (which
# registers every component into the build's registry) and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BENCHMARKS=OFF >/dev/null
cmake --build "$build"
export KORVELT_REGISTRY="$PWD/$build/registry.txt"
if [ -x "$build/bin/korvelt" ]; then
  "$build/bin/korvelt" demo "$build/demo.kvt"
  "$build/bin/korvelt" show "$build/demo.kvt"
else
  "$build/bin/kvclasses"
fi
