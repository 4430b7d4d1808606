#!/usr/bin/env bash
# Checks the #include lines of the program's folders against who may use whom:
#
#   app/        view/, framework/, renderer/, import/, output/, util/, Qt
#   view/       framework/, renderer/, util/, Qt, OpenGL
#   cli/        renderer/, import/, output/, util/
#   python/     renderer/, import/, output/, util/, pybind11
#   framework/  Qt only; Xlib in its one X11 file
#   renderer/   util/; FFTW in its .cpp files; OpenGL in its drawing file only
#   import/     renderer/'s cube interface (the source, its error and the message
#               helpers), util/, the format libraries
#   output/     util/
#   util/       nothing of ours; OpenGL in its drawing file only
#
# A folder may always include its own headers, the generated version header and the
# standard library. Prints every include that breaks a rule and fails if there is one.
#
#   tools/check-layering.sh [ROOT]     check the tree at ROOT (default: this one)
#   tools/check-layering.sh --self-test
set -euo pipefail

ours='app|view|cli|python|framework|renderer|import|output|util'

# Our folders that `folder` may include, besides itself.
may_use() {
    case "$1" in
    app) echo "view framework renderer import output util" ;;
    view) echo "framework renderer util" ;;
    cli | python) echo "renderer import output util" ;;
    import) echo "util" ;;
    renderer) echo "util" ;;
    output) echo "util" ;;
    *) echo "" ;;
    esac
}

# Prints "file:line: why" for one include of `file` (relative to the root) in `folder`.
judge() {
    local folder="$1" file="$2" line="$3" target="$4" quoted="$5"
    if [ "$quoted" = 1 ]; then
        local used="${target%%/*}"
        [ "$used" = "$target" ] && return 0 # no folder: the generated version header
        [[ "$used" =~ ^($ours)$ ]] || return 0
        [ "$used" = "$folder" ] && return 0
        # The cube interface: the source and its error type with the message helpers.
        if [ "$folder" = import ]; then
            case "$target" in
            renderer/CubeSource.h | renderer/VolumeLoadError.h) return 0 ;;
            esac
        fi
        for allowed in $(may_use "$folder"); do
            [ "$used" = "$allowed" ] && return 0
        done
        echo "$file:$line: $folder/ may not use $used/ (\"$target\")"
        return 0
    fi
    case "$target" in
    Q* | Qt*/*)
        case "$folder" in
        app | view | framework) ;;
        *) echo "$file:$line: $folder/ may not use Qt (<$target>)" ;;
        esac
        ;;
    GL/*)
        case "$file" in
        view/* | renderer/RendererDraw.cpp | util/CornerBoxDraw.cpp) ;;
        *) echo "$file:$line: OpenGL belongs in the view and the drawing files (<$target>)" ;;
        esac
        ;;
    X11/*)
        case "$file" in
        framework/*_x11.cpp) ;;
        *) echo "$file:$line: Xlib belongs in the framework's X11 file (<$target>)" ;;
        esac
        ;;
    pybind11/*)
        case "$folder" in
        python) ;;
        *) echo "$file:$line: pybind11 belongs in the Python bindings (<$target>)" ;;
        esac
        ;;
    fftw3.h)
        case "$file" in
        renderer/*.cpp) ;;
        *) echo "$file:$line: FFTW stays inside the renderer's .cpp files (<$target>)" ;;
        esac
        ;;
    esac
}

check() {
    local root="$1" found=0 folder file
    for folder in ${ours//|/ }; do
        [ -d "$root/$folder" ] || continue
        while IFS= read -r file; do
            local rel="${file#"$root"/}"
            while IFS=: read -r line text; do
                if [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
                    judge "$folder" "$rel" "$line" "${BASH_REMATCH[1]}" 1
                elif [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
                    judge "$folder" "$rel" "$line" "${BASH_REMATCH[1]}" 0
                fi
            done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
        done < <(find "$root/$folder" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
    done | {
        while IFS= read -r problem; do
            echo "$problem" >&2
            found=1
        done
        return "$found"
    }
}

self_test() {
    local tree
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' RETURN
    mkdir -p "$tree/renderer" "$tree/util" "$tree/app" "$tree/import" "$tree/framework" "$tree/output" "$tree/python"
    printf '#include "util/Vec3.h"\n#include "view/OrvaneView.h"\n#include <QWidget>\n' \
        >"$tree/renderer/Wrong.cpp"
    printf '#include "renderer/CubeSource.h"\n#include "renderer/SpectrumRenderer.h"\n' \
        >"$tree/import/Reader.cpp"
    printf '#include <GL/gl.h>\n#include <fftw3.h>\n#include <pybind11/pybind11.h>\n' \
        >"$tree/framework/Bars.cpp"
    printf '#include "OrvaneVersion.h"\n#include "view/OrvaneView.h"\n#include <QWidget>\n' \
        >"$tree/app/Right.cpp"
    printf '#include "util/Vec3.h"\n#include <cmath>\n' >"$tree/util/Right.h"
    printf '#include "util/UniqueFd.h"\n#include "import/VoxelType.h"\n' >"$tree/output/Mixed.cpp"
    printf '#include "import/OpenVolumeSource.h"\n#include "cli/RenderOptions.h"\n' \
        >"$tree/python/Module.cpp"
    local report status=0
    report=$(check "$tree" 2>&1) || status=$?
    local expected
    expected=$(printf '%s\n' \
        'framework/Bars.cpp:1: OpenGL belongs in the view and the drawing files (<GL/gl.h>)' \
        'framework/Bars.cpp:2: FFTW stays inside the renderer'"'"'s .cpp files (<fftw3.h>)' \
        'framework/Bars.cpp:3: pybind11 belongs in the Python bindings (<pybind11/pybind11.h>)' \
        'renderer/Wrong.cpp:2: renderer/ may not use view/ ("view/OrvaneView.h")' \
        'renderer/Wrong.cpp:3: renderer/ may not use Qt (<QWidget>)' \
        'import/Reader.cpp:2: import/ may not use renderer/ ("renderer/SpectrumRenderer.h")' \
        'output/Mixed.cpp:2: output/ may not use import/ ("import/VoxelType.h")' \
        'python/Module.cpp:2: python/ may not use cli/ ("cli/RenderOptions.h")')
    if [ "$status" -ne 1 ] || [ "$(sort <<<"$report")" != "$(sort <<<"$expected")" ]; then
        echo "check-layering self-test: expected status 1 and" >&2
        echo "$expected" >&2
        echo "got status $status and" >&2
        echo "$report" >&2
        return 1
    fi
    echo "check-layering self-test: the checker finds exactly the wrong includes"
}

if [ "${1:-}" = --self-test ]; then
    self_test
    exit
fi
root="$(cd "${1:-$(dirname "$0")/..}" && pwd)"
if check "$root"; then
    echo "layering: every include keeps to who may use whom"
else
    exit 1
fi
