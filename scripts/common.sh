# Shared by the project's scripts: paths and the configure-and-build step.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${ORVANE_BUILD_DIR:-$ROOT/build}"
JOBS="${ORVANE_JOBS:-$(nproc)}"

GENERATOR=""
if command -v ninja >/dev/null 2>&1; then GENERATOR="Ninja"; fi

configure_and_build() {
    if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
        cmake -S "$ROOT" -B "$BUILD_DIR" ${GENERATOR:+-G "$GENERATOR"} -DCMAKE_BUILD_TYPE=Release "$@"
    else
        cmake -S "$ROOT" -B "$BUILD_DIR" "$@" >/dev/null
    fi
    cmake --build "$BUILD_DIR" --parallel "$JOBS"
}

# Starts a virtual X display when none is set (editor tests and screenshots need one) and
# stops it when the script exits. $1: the first display number to try.
start_display_if_needed() {
    XVFB_PID=""
    trap 'if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi' EXIT
    [ -n "${DISPLAY:-}" ] && return 0

    local first="${1:-90}" n
    for n in $(seq "$first" $((first + 50))); do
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
}
