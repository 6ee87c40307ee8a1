#!/bin/bash
# korvelt under concurrent writers, kills during saves and a full disk:
#  - rounds of 2, then 8 concurrent `set` on different jobs of one plan: each
#    command either exits 0 with its change in the plan at the end, or exits 3
#    with the lock message and its change absent; no change is lost silently;
#  - kill -9 at random moments during saves: the plan opens every time with the
#    old or the new content, and after the next edit no temporary file is left;
#  - a 2 MiB file system: a save that cannot fit leaves plan and history byte
#    for byte as they were and says "нет места на диске" naming the file
#    (skipped when no small file system can be mounted).
# Sizes (defaults sized for the sanitizer build of CI):
#   WRITER_JOBS (300) jobs, WRITER_ROUNDS (2) rounds per writer count,
#   KILL_JOBS (300) jobs, KILL_RUNS (4) killed saves.
# A reviewer's run: WRITER_ROUNDS=50 KILL_JOBS=4000 KILL_RUNS=20.
# Needs KORVELT_EXE and KORVELT_REGISTRY.
set -u

exe=${KORVELT_EXE:?KORVELT_EXE names the korvelt program}
writer_jobs=${WRITER_JOBS:-300}
writer_rounds=${WRITER_ROUNDS:-2}
kill_jobs=${KILL_JOBS:-300}
kill_runs=${KILL_RUNS:-4}
script=$(readlink -f "$0")

# Under AddressSanitizer every korvelt run ends with the leak check, which
# has the symbolizer name the frames of every allocation still held at the
# end (the plan and the caches each thread keeps) before it finds them
# reachable: about a second per run, most of this script's time. Without
# the names the check is the same (a leak still fails the run); its report
# gives modules and offsets.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}symbolize=0"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The Name column of a job in `show --csv` output.
name_of() { awk -F';' -v job="$2" '$1 "" == job "" { print $2; exit }' <<<"$1"; }

# Leaf job numbers of a plan, one per line.
leaf_jobs() { "$exe" show "$1" --csv 2>/dev/null | awk -F';' 'NR > 1 && $1 !~ /^#/ && $4 == "0" { print $1 }'; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# ---- the full disk, run in a mount namespace of its own ----------------------
if [ "${1:-}" = "--small-disk" ]; then
    work=$2
    small=$work/small
    mkdir -p "$small"
    mount -t tmpfs -o size=2m tmpfs "$small" || exit 77
    # a plan with a history, small enough that both fit with room for one new file
    cp "$work/small.kvt" "$small/p.kvt"
    cp "$work/small.kvt.undo" "$small/p.kvt.undo"
    size=$(stat -c %s "$small/p.kvt")
    # free space left for the new files: too little for the plan, then the
    # plan's blocks exactly, none for the history
    block=$(stat -f -c %S "$small")
    status=0
    for room in plan history; do
        rm -f "$small/filler"
        free=$(($(stat -f -c '%a * %S' "$small")))
        if [ $room = plan ]; then keep=$((size / 2)); else keep=$(((size + block - 1) / block * block)); fi
        [ $keep -lt $free ] || { echo "FAIL: the plan ($size bytes) is too large for the small disk" >&2; exit 1; }
        head -c $((free - keep)) /dev/zero >"$small/filler" 2>/dev/null
        plan_before=$(sha256sum <"$small/p.kvt")
        history_before=$(sha256sum <"$small/p.kvt.undo")
        "$exe" set "$small/p.kvt" 1.2 Name "вторая" >"$work/out" 2>"$work/err"
        code=$?
        expected_file=$small/p.kvt
        [ $room = history ] && expected_file=$small/p.kvt.undo
        if [ $code -ne 3 ] || ! grep -q "нет места на диске" "$work/err" || ! grep -qF "$expected_file —" "$work/err"; then
            echo "FAIL: no room for the $room: exit $code, $(cat "$work/err")" >&2
            status=1
        fi
        [ "$(sha256sum <"$small/p.kvt")" = "$plan_before" ] || { echo "FAIL: no room for the $room: the plan changed" >&2; status=1; }
        [ "$(sha256sum <"$small/p.kvt.undo")" = "$history_before" ] || { echo "FAIL: no room for the $room: the history changed" >&2; status=1; }
        if ls "$small" | grep -q '\.tmp'; then
            echo "FAIL: no room for the $room: temporary files left: $(ls "$small")" >&2
            status=1
        fi
    done
    exit $status
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# ---- concurrent writers -------------------------------------------------------
"$exe" generate base.kvt --jobs "$writer_jobs" >/dev/null 2>&1 || { echo "FAIL: generate" >&2; exit 1; }
cp base.kvt p.kvt
mapfile -t jobs < <(leaf_jobs p.kvt)
[ ${#jobs[@]} -ge 8 ] || { echo "FAIL: the plan has ${#jobs[@]} jobs" >&2; exit 1; }
changed=0
waited_out=0
for writers in 2 8; do
    for round in $(seq "$writer_rounds"); do
        for w in $(seq "$writers"); do
            job=${jobs[$(((round * 8 + w) * 7 % ${#jobs[@]}))]}
            ("$exe" set p.kvt "$job" Name "w$writers-r$round-$w" >"out.$w" 2>"err.$w"; echo $? >"code.$w") &
        done
        wait
        csv=$("$exe" show p.kvt --csv 2>/dev/null)
        for w in $(seq "$writers"); do
            job=${jobs[$(((round * 8 + w) * 7 % ${#jobs[@]}))]}
            value="w$writers-r$round-$w"
            code=$(cat "code.$w")
            name=$(name_of "$csv" "$job")
            case $code in
            0)
                changed=$((changed + 1))
                [ "$name" = "$value" ] || fail "$writers writers, round $round: writer $w exited 0 but job $job is '$name'"
                ;;
            3)
                waited_out=$((waited_out + 1))
                grep -q "План занят другой командой korvelt: p.kvt" "err.$w" ||
                    fail "$writers writers, round $round: writer $w exited 3 without the lock message: $(cat "err.$w")"
                [ "$name" != "$value" ] || fail "$writers writers, round $round: writer $w exited 3 but its change is in"
                ;;
            *) fail "$writers writers, round $round: writer $w exited $code: $(cat "err.$w")" ;;
            esac
        done
    done
done
echo "concurrent writers: $changed changes saved, $waited_out refused after waiting for the lock"

# ---- kills during saves ---------------------------------------------------------
if [ "$kill_jobs" = "$writer_jobs" ]; then
    cp base.kvt k.kvt
else
    "$exe" generate k.kvt --jobs "$kill_jobs" >/dev/null 2>&1 || { echo "FAIL: generate $kill_jobs jobs" >&2; exit 1; }
fi
mapfile -t kill_job_list < <(leaf_jobs k.kvt)
for run in $(seq "$kill_runs"); do
    job=${kill_job_list[$((run * 13 % ${#kill_job_list[@]}))]}
    old=$("$exe" show k.kvt --csv 2>/dev/null)
    # The same edit, uninterrupted, on a copy gives the new content and the time it takes.
    cp k.kvt copy.kvt
    start=$(now_ms)
    "$exe" set copy.kvt "$job" Name "kill-$run" >/dev/null 2>&1 || fail "edit of the copy"
    took=$(($(now_ms) - start))
    new=$("$exe" show copy.kvt --csv 2>/dev/null)
    rm -f copy.kvt copy.kvt.undo
    "$exe" set k.kvt "$job" Name "kill-$run" >/dev/null 2>&1 &
    victim=$!
    sleep "$(awk -v ms="$took" -v r="$RANDOM" 'BEGIN { printf "%.3f", ms * (r / 32768.0) / 1000 }')"
    kill -9 "$victim" 2>/dev/null
    wait "$victim" 2>/dev/null
    now=$("$exe" show k.kvt --csv 2>/dev/null) || fail "run $run: the plan does not open after the kill"
    [ "$now" = "$old" ] || [ "$now" = "$new" ] || fail "run $run: the plan is neither the old nor the new one"
done
"$exe" set k.kvt "${kill_job_list[0]}" Name "после" >/dev/null 2>&1 || fail "the edit after the kills"
left=$(ls | grep -E '^k\.kvt(\.undo)?\.tmp' || true)
[ -z "$left" ] || fail "temporary files left after the next edit: $left"
echo "kills: $kill_runs saves of a $kill_jobs-job plan killed"

# ---- the full disk --------------------------------------------------------------
"$exe" generate small.kvt --jobs 100 >/dev/null 2>&1 && "$exe" set small.kvt 1.1 Name "первая" >/dev/null 2>&1 ||
    fail "the plan for the small disk"
if [ "$(id -u)" = 0 ]; then
    unshare --mount bash "$script" --small-disk "$work"
else
    unshare --user --map-root-user --mount bash "$script" --small-disk "$work"
fi 2>"$work/small-err"
code=$?
if [ $code -eq 0 ]; then
    echo "full disk: checked on a 2 MiB file system"
elif grep -q '^FAIL' "$work/small-err"; then
    cat "$work/small-err" >&2
    fail "full disk"
else
    echo "full disk: skipped, no small file system could be mounted ($(head -c 200 "$work/small-err"))"
fi

[ $failures -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "all passed"
