#!/bin/sh
# The kept schedules of a few fixed plans (the sample plan, generated plans of
# 500 and 2,000 jobs of three seeds each) against what a korvelt build shows
# for them now: every column but the free float ("Slack") and the costs.
# The ctest run compares the sample and the 500-job plans; this script adds
# the 2,000-job ones, kept compressed.
#
#   compare.sh KORVELT            compare every kept schedule
#   compare.sh KORVELT --record   write the kept schedules from this build
set -eu
korvelt=$1
mode=${2:-compare}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

plans="demo:demo"
for jobs in 500 2000; do
    for seed in 1 2 3; do
        plans="$plans generated-$jobs-seed-$seed:generate,--jobs,$jobs,--seed,$seed"
    done
done

# The kept columns are the first 15; columns 13 and 15 are "Slack" and "Cost".
strip() {
    zcat -f "$1" | awk -F';' 'BEGIN { OFS = ";" } /^#/ { print; next } { NF = 15; $13 = ""; $15 = ""; print }'
}

failed=0
for entry in $plans; do
    name=${entry%%:*}
    args=$(echo "${entry#*:}" | tr ',' ' ')
    command=${args%% *}
    rest=${args#"$command"}
    [ "$rest" = "$args" ] && rest=
    # shellcheck disable=SC2086
    "$korvelt" $command "$work/$name.kvt" $rest > /dev/null 2>&1
    "$korvelt" show "$work/$name.kvt" --csv > "$work/$name.csv" 2> /dev/null
    kept=$here/$name.csv
    [ -f "$kept" ] || kept=$kept.gz
    if [ "$mode" = "--record" ]; then
        case $kept in
        *.gz) gzip -9 -c "$work/$name.csv" > "$kept" ;;
        *) cp "$work/$name.csv" "$kept" ;;
        esac
        echo "recorded $name"
    elif strip "$kept" > "$work/kept" && strip "$work/$name.csv" > "$work/shown" &&
         cmp -s "$work/kept" "$work/shown"; then
        echo "same     $name"
    else
        echo "DIFFERS  $name"
        diff "$work/kept" "$work/shown" | head -20
        failed=1
    fi
done
exit $failed
