#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy at the root) on the project's own sources, with the
# compile commands of the dev preset (and of the fuzz preset for fuzz/), all of them
# every time. tools/tidy.py does the runs, N at a time, and skips a unit whose
# preprocessed text, command and checks are those of an earlier clean check
# (build/tidy-cache/; remove it, or give --fresh, to check everything again). Fails on
# any finding.
#
#   tools/tidy.sh [-j N] [--fresh]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
jobs=6
fresh=0
while [ $# -gt 0 ]; do
    case "$1" in
    -j) jobs="$2"; shift 2 ;;
    --fresh) fresh=1; shift ;;
    *) echo "usage: tools/tidy.sh [-j N] [--fresh]" >&2; exit 2 ;;
    esac
done

tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
clang=$(command -v clang++-14 || command -v clang++)
python=$(command -v /usr/bin/python3 || command -v python3)
ours='(app|bench|cli|framework|import|output|python|renderer|tests|tools|util|view)'

[ -f build/dev/compile_commands.json ] || cmake --preset dev >/dev/null
# The fuzz target is only in the fuzz preset's database; configuring it is enough.
[ -f build/fuzz/compile_commands.json ] || cmake --preset fuzz >/dev/null

cache=build/tidy-cache
if [ "$fresh" -eq 1 ]; then
    rm -rf "$cache"
fi
log=build/tidy.log
: >"$log"
status=0
run() {
    "$python" tools/tidy.py "$tidy" "$clang" "$1" "$jobs" "$cache" "$2" 2>&1 | tee -a "$log"
    return "${PIPESTATUS[0]}"
}
run build/dev "^$root/$ours/" || status=1
run build/fuzz "^$root/(fuzz/|tools/make-fuzz-seeds)" || status=1
if [ "$status" -ne 0 ] || grep -qE '^/.*: (warning|error): ' "$log"; then
    echo "tidy: findings per check:" >&2
    grep -E '^/.*: (warning|error): ' "$log" | sort -u |
        sed -E 's/.*\[([^],]+).*\]$/\1/' | sort | uniq -c | sort -rn >&2
    exit 1
fi
echo "tidy: clean"
