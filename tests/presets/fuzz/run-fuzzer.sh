#!/usr/bin/env bash
# Runs the state fuzzer of a build made with -DORVANE_STATE_FUZZER=ON for a number of seconds.
#   bash tests/presets/fuzz/run-fuzzer.sh BUILD_DIR [SECONDS] [JOBS]
# The corpus and any crash files stay in BUILD_DIR/state-fuzz.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
seconds="${2:-300}"
jobs="${3:-1}"
fuzzer="$build/tests/presets/orvane_state_fuzzer"
work="$build/state-fuzz"
mkdir -p "$work/corpus" "$work/artifacts"

# Seeds: a small state as a preset text (first byte odd) and as a host blob (first byte even).
python3 - "$work/corpus" <<'PY'
import struct, sys, os
text = ('<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<OrvaneFM presetName="Seed &amp; &#233;" factoryVersion="2">\r\n'
        '  <PARAM id="algorithm" value="4"/>\r\n  <PARAM id="output" value="7"/>\r\n'
        '  <PARAM id="op1Attack" value="0.001"/>\r\n  <PARAM id="filterCutoff" value="800"/>\r\n'
        '  <!-- note --><EXTRA a=\'1\'><![CDATA[x]]></EXTRA>\r\n</OrvaneFM>\r\n').encode()
open(os.path.join(sys.argv[1], 'seed-preset'), 'wb').write(b'\x01' + text)
single = text.replace(b'\r\n', b'')
blob = b'VC2!' + struct.pack('<I', len(single)) + single + b'\x00'
open(os.path.join(sys.argv[1], 'seed-blob'), 'wb').write(b'\x00' + blob)
PY

cd "$work"
"$fuzzer" corpus -dict="$here/state.dict" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -rss_limit_mb=4096 -artifact_prefix="$work/artifacts/" -jobs="$jobs" -workers="$jobs" -print_final_stats=1
