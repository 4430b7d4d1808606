#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy at the root) on the project's own sources, with the
# compile commands of the dev preset (and of the fuzz preset for fuzz/). Fails on
# any finding.
#
#   tools/tidy.sh [-j N]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
jobs=6
if [ "${1:-}" = "-j" ]; then
    jobs="$2"
fi

tidy=$(command -v run-clang-tidy-14 || command -v run-clang-tidy)
ours='(app|bench|cli|framework|import|output|python|renderer|tests|tools|util|view)'

[ -f build/dev/compile_commands.json ] || cmake --preset dev >/dev/null
# The fuzz target is only in the fuzz preset's database; configuring it is enough.
[ -f build/fuzz/compile_commands.json ] || cmake --preset fuzz >/dev/null

log=build/tidy.log
: >"$log"
status=0
run() {
    # Colour codes out, and clang's per-file "N warnings generated." counts.
    "$tidy" -quiet -j "$jobs" "$@" 2>&1 | sed -r 's/\x1b\[[0-9;]*m//g' |
        grep -v ' warnings\? generated\.$' | tee -a "$log"
    return "${PIPESTATUS[0]}"
}
run -p build/dev "^$root/$ours/" || status=1
run -p build/fuzz "^$root/(fuzz/|tools/make-fuzz-seeds)" || status=1
if [ "$status" -ne 0 ] || grep -qE '^/.*: (warning|error): ' "$log"; then
    echo "tidy: findings per check:" >&2
    grep -E '^/.*: (warning|error): ' "$log" | sort -u |
        sed -E 's/.*\[([^],]+).*\]$/\1/' | sort | uniq -c | sort -rn >&2
    exit 1
fi
echo "tidy: clean"
