#!/usr/bin/env bash
# Runs one GUI test process on an X server of its own, with fresh settings and
# runtime folders, so parallel tests neither share focus nor touch the user's
# settings. With --with-wm a window manager runs too (maximising needs one).
set -euo pipefail

with_wm=0
if [ "${1:-}" = "--with-wm" ]; then
    with_wm=1
    shift
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# -displayfd picks a free display itself, so parallel servers cannot collide.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
if [ ! -s "$work/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb

if [ "$with_wm" = 1 ]; then
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
fi

status=0
"$@" || status=$?
exit "$status"
