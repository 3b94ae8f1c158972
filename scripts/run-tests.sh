#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs the whole test suite: the unit and
# host-level tests, then the suites marked for a sanitizer, each in a build of its own.
# Starts a virtual X display for the editor tests when none is set.
set -euo pipefail
source "$(dirname "$0")/common.sh"

bash "$ROOT/scripts/install-deps.sh"
configure_and_build

start_display_if_needed 90

total_passed=0
total_failed=0
status=0

# Runs ctest in a build folder and adds its counts to the totals. A run that fails without
# failed tests to show for it (a suite that cannot even list its tests) counts as one failure.
run_ctest() {
    local dir="$1"; shift
    local log rc
    log="$(mktemp)"
    set +e
    (cd "$dir" && ctest --output-on-failure --parallel "$JOBS" --timeout 900 "$@") 2>&1 | tee "$log"
    rc=${PIPESTATUS[0]}
    set -e

    local passed=0 failed=0 line
    line="$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || true)"
    if [ -n "$line" ]; then
        local total
        failed="$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')"
        total="$(echo "$line" | sed -E 's/.* failed out of ([0-9]+).*/\1/')"
        passed=$((total - failed))
    fi
    if [ "$rc" -ne 0 ]; then
        status=1
        if [ "$failed" -eq 0 ]; then failed=1; fi
    fi
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failed))
    rm -f "$log"
}

run_ctest "$BUILD_DIR"

for sanitizer in address thread; do
    case "$sanitizer" in address) short=asan ;; thread) short=tsan ;; esac
    dir="$BUILD_DIR-$short"
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$ROOT" -B "$dir" ${GENERATOR:+-G "$GENERATOR"} -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DORVANE_SANITIZE="$sanitizer" -DORVANE_BUILD_BENCHMARKS=OFF >/dev/null
    fi
    cmake --build "$dir" --parallel "$JOBS" --target "orvane_${short}_tests"
    run_ctest "$dir" -L "$short" --no-tests=error
done

echo
echo "tests: $total_passed passed, $total_failed failed"
exit $status
