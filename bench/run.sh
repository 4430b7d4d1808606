#!/usr/bin/env bash
# Builds the release configuration and prints every benchmark figure and the ratios
# between them. Extra arguments go to the benchmark (e.g. --benchmark_filter=Render).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release --target orvane-bench
# The viewer's figures need an X display; without one, an X server of its own (and a
# window manager, as on a desktop) for the whole run.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    exec tests/gui/run-gui-test.sh --with-wm build/release/bench/orvane-bench "$@"
fi
exec build/release/bench/orvane-bench "$@"
