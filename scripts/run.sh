#!/usr/bin/env bash
# The main job: installs what is needed, builds the libraries and the
# command-line host of the release tree (each component library registers
# itself into the build's registry as it is linked; no tests, no benchmarks)
# and runs it on the sample plan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build/release
# A unity build, as the test tree: about a quarter of the compiler runs.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BENCHMARKS=OFF -DCMAKE_UNITY_BUILD=ON >/dev/null
# korvelt depends on every component library, so this builds and registers them all.
cmake --build "$build" --target korvelt
export KORVELT_REGISTRY="$PWD/$build/registry.txt"
"$build/bin/korvelt" demo "$build/demo.kvt"
"$build/bin/korvelt" show "$build/demo.kvt"
"$build/bin/korvelt" view "$build/demo.kvt" --kind calendar --png "$build/demo-calendar.png"
"$build/bin/korvelt" view "$build/demo.kvt" --kind network --png "$build/demo-network.png"
