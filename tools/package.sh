#!/usr/bin/env bash
# Builds the Debian package of Orvane: installs what is missing, builds the release
# preset and runs CPack's DEB generator in it. Install the package with
#   sudo apt install ./build/release/orvane_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

# The manual pages' and the release's date: the last commit's, so that the package of
# one commit is the same whenever it is built.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git rev-parse --git-dir >/dev/null 2>&1; then
    SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
    export SOURCE_DATE_EPOCH
fi

cmake --preset release >/dev/null
cmake --build --preset release
rm -f build/release/orvane_*.deb
(cd build/release && cpack -G DEB)
ls build/release/orvane_*.deb
