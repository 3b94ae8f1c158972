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
