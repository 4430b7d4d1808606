#!/usr/bin/env bash
# Builds the fuzz preset (clang, ASan + UBSan + libFuzzer) and fuzzes, for a bounded
# time split between them, the .dat reader with the first views, and the import
# readers (NIfTI, NRRD, MetaImage, TIFF, DICOM). Fails on any crash, hang, leak or
# sanitizer report; the offending input is kept in build/fuzz/artifacts/.
#
# The mutations follow a fixed seed, so that runs explore alike (the timing of the
# readers' threads still varies a little what they keep); FUZZ_SEED=0 takes a new seed
# each run, for exploring.
#
#   tools/fuzz.sh [SECONDS]        default 60 in all; FUZZ_JOBS=N runs N processes at once
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
jobs="${FUZZ_JOBS:-1}"
seed="${FUZZ_SEED:-1}"
build=build/fuzz
max_edge=32
# The largest file the cap allows: header, 32^3 voxels and two bytes of turn.
max_len=$((6 + 2 * max_edge * max_edge * max_edge + 2))

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-6}" \
    --target fuzz-load-volume fuzz-import make-fuzz-seeds compress-dicom orvane-dicom-decoder

rm -rf "$build/seeds" "$build/import-seeds" "$build/artifacts"
mkdir -p "$build/corpus" "$build/import-corpus" "$build/artifacts"
"$build/fuzz/make-fuzz-seeds" "$build/seeds"
"$build/fuzz/fuzz-import" -print_names=1 >"$build/import-names"
"$(command -v /usr/bin/python3 || command -v python3)" tools/make-import-seeds.py "$build/import-seeds" \
    "$build/import-names" "$build/tools/compress-dicom"
# Two thirds of the time for the readers of the new formats, which have more to explore.
volume_seconds=$((seconds / 3))
import_seconds=$((seconds - volume_seconds))

fork=()
if [ "$jobs" -gt 1 ]; then
    fork=(-fork="$jobs")
fi

status=0
# run TARGET LOG SECONDS ARGS...: fuzzes one target; its summary lines go to stdout.
run() {
    local target="$1" log="$2" time="$3"
    shift 3
    local code=0
    # The target's own arguments last, so that its limits win over these defaults.
    "$build/fuzz/$target" \
        -max_total_time="$time" -seed="$seed" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
        "${fork[@]}" "$@" >"$log" 2>&1 || code=$?
    # The last progress line (DONE in one process, the merged count with -fork) and totals.
    echo "$target:"
    grep -E '^#[0-9]+([[:space:]]+DONE|: cov:)' "$log" | tail -n 1 || true
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$log" || true
    if [ "$code" -ne 0 ] ||
        grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$log"; then
        echo "fuzz: $target FAILED (exit $code); see $log" >&2
        tail -n 40 "$log" >&2
        status=1
    fi
}

run fuzz-load-volume "$build/fuzz.log" "$volume_seconds" \
    -max_edge="$max_edge" -max_len="$max_len" "$build/corpus" "$build/seeds"
# GDCM sizes (and zero-fills) an element's value at the length the element declares
# before reading it, up to 4 GiB from a file of a few hundred bytes, and then gives the
# file up when the bytes are not there. That transient cost is the library's; the
# limits leave room for one such value, so what the fuzzer still reports is memory that
# grows or stays.
# The DICOM decoder that runs apart gives up on a stream after ten seconds; the import
# target's timeout leaves room for that.
run fuzz-import "$build/fuzz-import.log" "$import_seconds" -timeout=30 \
    -max_voxels=65536 -max_len=65536 -malloc_limit_mb=8192 -rss_limit_mb=6144 \
    "$build/import-corpus" "$build/import-seeds"

if [ "$status" -ne 0 ] || [ -n "$(ls -A "$build/artifacts")" ]; then
    echo "fuzz: FAILED; see $build/fuzz.log and $build/fuzz-import.log" >&2
    ls -l "$build/artifacts" >&2
    exit 1
fi
echo "fuzz: clean after ${seconds}s"
