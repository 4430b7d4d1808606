#!/usr/bin/env bash
# Installs what is missing, builds Orvane and runs the whole test suite: the normal
# build with warnings as errors, then the same suite under ASan + UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

echo "== Build and test (dev)"
cmake --workflow --preset dev

echo "== Build and test under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --workflow --preset sanitize

echo "== Fuzz the volume reader for a minute (clang, ASan + UBSan + libFuzzer)"
bash tools/fuzz.sh 60

echo "== clang-tidy"
bash tools/tidy.sh -j "$(nproc)"
