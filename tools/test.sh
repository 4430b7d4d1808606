#!/usr/bin/env bash
# Installs what is missing, builds Orvane and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake --workflow --preset dev
