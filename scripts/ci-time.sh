#!/usr/bin/env bash
# Times the CI job as a newcomer's machine runs it: a fresh clone of the
# committed tree, pinned to two cores, without a compiler cache. Prints the
# wall time, the CPU time (user and system of every process of the run) and
# the ten slowest compile units of the Ninja logs. The job gets a temporary
# folder of its own; whatever the tests leave in it is listed at the end.
#   scripts/ci-time.sh [commit]        (default HEAD)
# Environment:
#   KV_CI_CORES   the cores to pin to (default 0,1; taskset -c syntax)
#   KV_CI_KEEP    set to keep the clone and its build trees afterwards
#   KV_CI_DIR     where to make the clone (default a new folder in $TMPDIR)
set -euo pipefail
# The whole script is read before it runs (one block, ended by exit), so that
# editing it during a long run cannot change the run.
{
src=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:-HEAD}
cores=${KV_CI_CORES:-0,1}

work=${KV_CI_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/kv-ci-time-XXXXXX")}
mkdir -p "$work"
if [ -z "${KV_CI_KEEP:-}" ]; then
    trap 'rm -rf "$work"' EXIT
fi

clone="$work/korvelt"
git clone -q --no-local "$src" "$clone"
git -C "$clone" checkout -q "$(git -C "$src" rev-parse "$rev")"
# The tests find the shared test files beside the source tree, as in a checkout
# of the whole project.
if [ -d "$src/../shared" ] && [ ! -e "$work/shared" ]; then
    ln -s "$(cd "$src/../shared" && pwd)" "$work/shared"
fi

echo "ci-time: $(git -C "$clone" log -1 --format='%h %s' | cut -c1-72)"
echo "ci-time: cores $cores, log in $work/ci.log"
export CCACHE_DISABLE=1
mkdir -p "$work/tmp"
status=0
TMPDIR="$work/tmp" /usr/bin/time -f '%e %U %S' -o "$work/time.txt" \
    taskset -c "$cores" bash "$clone/.ci/run" > "$work/ci.log" 2>&1 || status=$?
# time writes a note first when the command fails: the figures are the last line.
read -r wall user sys < <(tail -1 "$work/time.txt") || true

# The ten slowest compile units over every build tree of the run (the last
# entry of each output counts; times in the log are milliseconds).
slowest() {
    for log in "$clone"/build/*/.ninja_log; do
        [ -f "$log" ] || continue
        tree=$(basename "$(dirname "$log")")
        awk -v tree="$tree" -F '\t' '!/^#/ && $4 ~ /\.o$/ { t[$4] = $2 - $1 }
            END { for (o in t) printf "%d\t%s/%s\n", t[o], tree, o }' "$log"
    done | sort -rn | head -10 | awk -F '\t' '{ printf "  %7.1f s  %s\n", $1 / 1000, $2 }'
}
compile_total() {
    cat "$clone"/build/*/.ninja_log 2>/dev/null |
        awk -F '\t' '!/^#/ && $4 ~ /\.o$/ { t[$4] = $2 - $1 } END { s = 0; n = 0; for (o in t) { s += t[o]; n++ }
            printf "%d compile units, %.0f s of compiling\n", n, s / 1000 }'
}

echo
if [ "$status" -ne 0 ]; then
    echo "ci-time: the CI job FAILED (exit $status); its last lines:"
    tail -30 "$work/ci.log"
    echo
fi
awk -v w="$wall" -v u="$user" -v s="$sys" 'BEGIN {
    printf "wall  %6.0f s  (%d min %02d s)\n", w, int(w / 60), int(w) % 60
    printf "cpu   %6.0f s  (user %.0f s + system %.0f s)\n", u + s, u, s }'
sed -n 's/^test.sh: phase /phase /p' "$work/ci.log"
echo "$(compile_total)"
echo "ten slowest compile units:"
slowest
left=$(ls -A "$work/tmp")
if [ -n "$left" ]; then
    echo "left in the temporary folder:"
    echo "$left" | sed 's/^/  /'
fi
exit "$status"
}
