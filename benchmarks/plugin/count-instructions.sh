#!/usr/bin/env bash
# Instructions per output sample of the whole processor (48 kHz, 512-sample blocks), from two
# callgrind runs of different lengths: their difference leaves out start-up, installing the
# factory bank, preset loading and set-up, and covers 0.5 s to 1.5 s after the notes start.
#
#   benchmarks/plugin/count-instructions.sh path/to/orvane_plugin_benchmarks [case...]
#
# A case is a preset name as "--list-presets" prints it, or "Default", optionally followed by
# ":NOTES" (0 = no note since prepare, up to 16; 16 when left out). Without cases: every factory
# preset with 16 notes held, then "Pads/Saw FM Pad" idle and the default patch idle, with 1 and
# with 16 notes. At most ORVANE_JOBS (default 3) callgrind runs go at once; ORVANE_FROM and
# ORVANE_TO (seconds after the first note-on, default 0.5 and 1.5) move the counted window, and
# ORVANE_RELEASE (seconds after the first note-on) releases the notes then instead of holding
# them: ORVANE_RELEASE=1 ORVANE_FROM=61 ORVANE_TO=62 counts from 60 s after the notes end.
set -euo pipefail

if [ $# -lt 1 ]; then
    sed -n '2,14s/^# \{0,1\}//p' "$0" >&2
    exit 2
fi

bench="$(realpath "$1")"
shift
jobs="${ORVANE_JOBS:-3}"
short="${ORVANE_FROM:-0.5}"
long="${ORVANE_TO:-1.5}"
release=()
if [ -n "${ORVANE_RELEASE:-}" ]; then
    release=("$ORVANE_RELEASE")
fi

cases=()
if [ $# -gt 0 ]; then
    cases=("$@")
else
    while IFS= read -r preset; do
        cases+=("$preset:16")
    done < <("$bench" --list-presets)
    cases+=("Pads/Saw FM Pad:0" "Default:0" "Default:1" "Default:16")
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One callgrind run: writes the collected instruction count (and the program's line) to $work.
count() {
    local index="$1" preset="$2" notes="$3" seconds="$4"
    local out="$work/$index-$seconds"
    if valgrind --tool=callgrind --callgrind-out-file=/dev/null \
        "$bench" --instructions "$preset" "$notes" "$seconds" "${release[@]}" >"$out.log" 2>&1; then
        sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$out.log" >"$out.count"
    fi
}

# Each case as a preset and a number of held notes.
presets=()
notes=()
for spec in "${cases[@]}"; do
    preset="${spec%:*}"
    held=16
    if [ "$preset" != "$spec" ]; then
        held="${spec##*:}"
    fi
    case "$held" in
        '' | *[!0-9]*) echo "not a number of notes in \"$spec\"" >&2; exit 2 ;;
    esac
    presets+=("$preset")
    notes+=("$held")
done

running=0
for index in "${!presets[@]}"; do
    for seconds in "$short" "$long"; do
        count "$index" "${presets[$index]}" "${notes[$index]}" "$seconds" &
        running=$((running + 1))
        if [ "$running" -ge "$jobs" ]; then
            wait -n || true
            running=$((running - 1))
        fi
    done
done
wait

status=0
for index in "${!presets[@]}"; do
    preset="${presets[$index]}"
    case "${notes[$index]}" in
        0) what="idle" ;;
        1) what="1 voice" ;;
        *) what="${notes[$index]} voices" ;;
    esac
    a="$(cat "$work/$index-$short.count" 2>/dev/null || true)"
    b="$(cat "$work/$index-$long.count" 2>/dev/null || true)"
    if [ -z "$a" ] || [ -z "$b" ]; then
        echo "$preset, $what: failed: $(grep -v "^==" "$work/$index-$long.log" | tail -n 1)" >&2
        status=1
        continue
    fi
    # Each render prints how many samples it made; the runs differ by whole blocks.
    from="$(sed -n 's/.*, \([0-9]*\) samples,.*/\1/p' "$work/$index-$short.log")"
    to="$(sed -n 's/.*, \([0-9]*\) samples,.*/\1/p' "$work/$index-$long.log")"
    samples=$((to - from))
    peak="$(sed -n 's/.*last block peak \(.*\)$/\1/p' "$work/$index-$long.log")"
    if [ ${#release[@]} -gt 0 ]; then
        what="$what released at ${release[0]} s"
    fi
    echo "$preset, $what: $(( (b - a) / samples )) instructions per output sample (last block peak $peak)"
done
exit "$status"
