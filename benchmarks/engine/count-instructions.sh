#!/bin/sh
# Instructions per output sample of each engine benchmark case, from two callgrind runs of
# different lengths (the difference removes start-up and set-up).
#   benchmarks/engine/count-instructions.sh path/to/orvane_engine_benchmarks
set -eu
bench="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

count() {
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$bench" --instructions "$1" "$2" "$3" \
        >/dev/null 2>"$out/log"
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$out/log"
}

for spec in "0 0" "0 1" "0 8" "0 16" "1 1" "1 8" "1 16" "2 1" "2 8" "2 16" "3 16" "4 16"; do
    set -- $spec
    short=$(count "$1" "$2" 0.5)
    long=$(count "$1" "$2" 1.5)
    samples=$(( 48000 / 512 * 512 ))  # one second of whole blocks: 1.5 s minus 0.5 s
    long_blocks=$(( 72000 / 512 )); short_blocks=$(( 24000 / 512 ))
    samples=$(( (long_blocks - short_blocks) * 512 ))
    echo "case $1 voices $2: $(( (long - short) / samples )) instructions per output sample"
done
