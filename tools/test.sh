#!/usr/bin/env bash
# Installs what is missing, builds Orvane and runs the whole test suite: the normal
# build with warnings as errors, the same suite under ASan + UBSan, a minute of
# fuzzing, the build without the desktop program, and the lint step.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

echo "== Build and test (dev)"
cmake --workflow --preset dev

echo "== Build and test under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --workflow --preset sanitize

echo "== Fuzz the volume reader for a minute (clang, ASan + UBSan + libFuzzer)"
bash tools/fuzz.sh 60

echo "== Build and test without the desktop program, as on a machine without Qt, OpenGL or X"
cmake --workflow --preset headless

echo "== Lint: formatting, includes, clang-tidy"
bash tools/lint.sh -j "$(nproc)"
