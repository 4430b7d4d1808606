#!/usr/bin/env bash
# Installs what is missing, builds Orvane and opens the viewer on the sample scan: the
# head phantom as a scanner stores it (build/release/sample/phantom-128.dat is the same
# head as a .dat volume).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
exec build/release/app/orvane build/release/sample/phantom-128.nii.gz "$@"
