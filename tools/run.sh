#!/usr/bin/env bash
# Installs what is missing, builds Orvane and opens the viewer on the sample volume.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
sample=build/release/sample/phantom-128.dat
build/release/cli/orvane-render "$sample" -o build/release/sample/phantom-128.png
echo "Rendered $sample to build/release/sample/phantom-128.png"
