#!/usr/bin/env bash
# Builds the fuzz preset (clang, ASan + UBSan + libFuzzer) and fuzzes the volume
# reader and the first views for a bounded time. Fails on any crash, hang, leak or
# sanitizer report; the offending input is kept in build/fuzz/artifacts/.
#
#   tools/fuzz.sh [SECONDS]        default 60; FUZZ_JOBS=N runs N processes at once
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
jobs="${FUZZ_JOBS:-1}"
build=build/fuzz
max_edge=32
# The largest file the cap allows: header, 32^3 voxels and two bytes of turn.
max_len=$((6 + 2 * max_edge * max_edge * max_edge + 2))

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-6}" --target fuzz-load-volume make-fuzz-seeds

rm -rf "$build/seeds" "$build/artifacts"
mkdir -p "$build/corpus" "$build/artifacts"
"$build/fuzz/make-fuzz-seeds" "$build/seeds"

fork=()
if [ "$jobs" -gt 1 ]; then
    fork=(-fork="$jobs")
fi

log="$build/fuzz.log"
status=0
"$build/fuzz/fuzz-load-volume" \
    -max_edge="$max_edge" -max_len="$max_len" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
    "${fork[@]}" "$build/corpus" "$build/seeds" >"$log" 2>&1 || status=$?

# The last progress line (DONE in one process, the merged count with -fork) and totals.
grep -E '^#[0-9]+([[:space:]]+DONE|: cov:)' "$log" | tail -n 1 || true
grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$log" || true
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$build/artifacts")" ] ||
    grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$log"; then
    echo "fuzz: FAILED (exit $status); see $log" >&2
    ls -l "$build/artifacts" >&2
    tail -n 40 "$log" >&2
    exit 1
fi
echo "fuzz: clean after ${seconds}s"
