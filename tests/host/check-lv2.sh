#!/usr/bin/env bash
# Checks that LV2 hosts' own tools list the built bundle under its URI and describe it with a
# stereo audio output and a MIDI input.
set -euo pipefail
lv2_dir="$1"
uri="$2"
export LV2_PATH="$lv2_dir"

fail() { echo "FAIL: $*"; echo "0 passed, 1 failed"; exit 1; }

lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri"

info="$(lv2info "$uri")" || fail "lv2info does not describe $uri"
echo "$info" | grep -q "Name: *Orvane FM" || fail "name missing"

ports_of() { # $1: pattern both port type lines must match
    echo "$info" | awk -v RS= -v want="$1" '/^[[:space:]]*Port [0-9]+:/ && $0 ~ want' | grep -c "Symbol:" || true
}
audio_out=$(ports_of "lv2core#AudioPort[^P]*lv2core#OutputPort|lv2core#OutputPort[^P]*lv2core#AudioPort")
[ "$audio_out" -eq 2 ] || fail "expected 2 audio outputs, found $audio_out"
echo "$info" | grep -q "Designation: .*port-groups#left" || fail "no left channel"
echo "$info" | grep -q "Designation: .*port-groups#right" || fail "no right channel"

atom_in=$(ports_of "lv2core#InputPort[^P]*atom#AtomPort|atom#AtomPort[^P]*lv2core#InputPort")
[ "$atom_in" -ge 1 ] || fail "no event input port"

# The event input accepts MIDI, and the plug-in is an instrument.
bundle="$(echo "$info" | sed -n 's|^[[:space:]]*Bundle: *file://\(.*\)$|\1|p' | head -1)"
bundle="$(printf '%b' "${bundle//%/\\x}")"
grep -q "midi:MidiEvent" "$bundle/dsp.ttl" || fail "the input port does not take MIDI"
grep -q "lv2:InstrumentPlugin" "$bundle/dsp.ttl" || fail "not an instrument"

echo "1 passed, 0 failed"
