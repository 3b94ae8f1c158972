#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs the whole test suite.
# Starts a virtual X display for the editor tests when none is set.
set -euo pipefail
source "$(dirname "$0")/common.sh"

bash "$ROOT/scripts/install-deps.sh"
configure_and_build

XVFB_PID=""
cleanup() { if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi; }
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
    for n in $(seq 90 140); do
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

(cd "$BUILD_DIR" && ctest --output-on-failure --parallel "$JOBS" --timeout 900)

# The suites marked for a sanitizer run again in a build of their own with it.
for sanitizer in address thread; do
    case "$sanitizer" in address) short=asan ;; thread) short=tsan ;; esac
    dir="$BUILD_DIR-$short"
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$ROOT" -B "$dir" ${GENERATOR:+-G "$GENERATOR"} -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DORVANE_SANITIZE="$sanitizer" -DORVANE_BUILD_BENCHMARKS=OFF >/dev/null
    fi
    cmake --build "$dir" --parallel "$JOBS" --target "orvane_${short}_tests"
    (cd "$dir" && ctest --output-on-failure --parallel "$JOBS" --timeout 900 -L "$short" --no-tests=ignore)
done
