#!/usr/bin/env bash
# The lint step: every C++ file of ours formatted as .clang-format says, the includes
# keeping to who may use whom, then clang-tidy (tools/tidy.sh). Fails on the first
# finding of any of them.
#
#   tools/lint.sh [-j N]
set -euo pipefail
cd "$(dirname "$0")/.."

format=$(command -v clang-format-14 || command -v clang-format)
echo "== clang-format"
# Only tracked files: build trees and generated sources are not ours to format.
if ! git ls-files -z -- '*.cpp' '*.h' | xargs -0 "$format" --dry-run --Werror; then
    echo "format: files above differ from .clang-format; run clang-format -i on them" >&2
    exit 1
fi
echo "format: clean"

echo "== includes"
bash tools/check-layering.sh

echo "== clang-tidy"
bash tools/tidy.sh "$@"
