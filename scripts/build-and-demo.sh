#!/usr/bin/env bash
# Installs what the build needs, builds Orvane FM in Release, installs the plug-in where
# hosts look for it and renders a short demo phrase through it.
set -euo pipefail
source "$(dirname "$0")/common.sh"

bash "$ROOT/scripts/install-deps.sh"
configure_and_build

ARTEFACTS="$BUILD_DIR/OrvaneFM_artefacts/Release"
VST3_DIR="$HOME/.vst3"
LV2_DIR="$HOME/.lv2"
mkdir -p "$VST3_DIR" "$LV2_DIR"
rm -rf "$VST3_DIR/Orvane FM.vst3" "$LV2_DIR/Orvane FM.lv2"
cp -R "$ARTEFACTS/VST3/Orvane FM.vst3" "$VST3_DIR/"
cp -R "$ARTEFACTS/LV2/Orvane FM.lv2" "$LV2_DIR/"

DEMO="$ROOT/out/orvane-demo.wav"
mkdir -p "$(dirname "$DEMO")"
"$BUILD_DIR/tools/render/orvane-render" --output "$DEMO"

echo
echo "VST3 plug-in:  $VST3_DIR/Orvane FM.vst3"
echo "LV2 plug-in:   $LV2_DIR/Orvane FM.lv2"
echo "Standalone:    $ARTEFACTS/Standalone/Orvane FM"
echo "Demo WAV:      $DEMO"
