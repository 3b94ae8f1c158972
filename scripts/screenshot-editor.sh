#!/usr/bin/env bash
# Writes a PNG of the editor, rendered under a virtual X display.
#   scripts/screenshot-editor.sh [OUT.png] [--scale S] [--frames N] [--synthetic]
# Builds the screenshot tool in the build folder ($ORVANE_BUILD_DIR, default build/) first.
set -euo pipefail
source "$(dirname "$0")/common.sh"

OUT="${1:-$ROOT/editor-screenshot.png}"
shift || true
case "$OUT" in /*) ;; *) OUT="$PWD/$OUT" ;; esac

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" ${GENERATOR:+-G "$GENERATOR"} -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$BUILD_DIR" --parallel "$JOBS" --target orvane_editor_screenshot

XVFB_PID=""
cleanup() { if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi; }
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
    for n in $(seq 150 199); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
            Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
            XVFB_PID=$!
            export DISPLAY=":$n"
            break
        fi
    done
    for _ in $(seq 1 50); do
        [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break
        sleep 0.1
    done
fi

tool="$(find "$BUILD_DIR/tests/editor" -maxdepth 3 -type f -name orvane_editor_screenshot | head -n 1)"
"$tool" "$OUT" "$@"
