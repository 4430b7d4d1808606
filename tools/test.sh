#!/usr/bin/env bash
# Installs what is missing, builds Orvane and runs the whole test suite: the normal
# build with warnings as errors, the same suite under ASan + UBSan, a minute of
# fuzzing, the build without the desktop program, and the lint step. Ends with the
# time each step took.
set -euo pipefail
cd "$(dirname "$0")/.."

timings=()
# step TITLE COMMAND...: one step under its title, timed for the summary.
step() {
    local title="$1"
    shift
    echo "== $title"
    local start=$SECONDS
    "$@"
    timings+=("$(printf '%6d s  %s' $((SECONDS - start)) "$title")")
}
# build PRESET: configure and build one preset.
build() {
    cmake --preset "$1" && cmake --build --preset "$1"
}

bash tools/install-deps.sh

step "Build (dev)" build dev
step "Test (dev)" ctest --preset dev
step "Build under AddressSanitizer + UndefinedBehaviorSanitizer" build sanitize
step "Test under AddressSanitizer + UndefinedBehaviorSanitizer" ctest --preset sanitize
step "Fuzz the volume reader for a minute (clang, ASan + UBSan + libFuzzer)" bash tools/fuzz.sh 60
step "Build without the desktop program, as on a machine without Qt, OpenGL or X" build headless
step "Test without the desktop program" ctest --preset headless
step "Lint: formatting, includes, clang-tidy" bash tools/lint.sh -j "$(nproc)"

echo "== Time per step"
printf '%s\n' "${timings[@]}"
echo "$(printf '%6d s' "$SECONDS")  in all"
