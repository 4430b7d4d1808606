#!/usr/bin/env bash
# Builds the release configuration and prints every benchmark figure and the ratios
# between them. Extra arguments go to the benchmark (e.g. --benchmark_filter=Render).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release --target orvane-bench
exec build/release/bench/orvane-bench "$@"
