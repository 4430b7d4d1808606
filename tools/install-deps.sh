#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Orvane need,
# and only those that are missing. Safe to run again.
set -euo pipefail

packages=(
    g++ clang clang-tidy clang-format libclang-rt-14-dev cmake ninja-build pkg-config
    libfftw3-dev
    libcli11-dev libtiff-dev
    qt6-base-dev libqt6opengl6-dev libgl-dev libglu1-mesa-dev libx11-dev
    libgl1-mesa-dri
    libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
    libnifti2-dev libgdcm-dev zlib1g-dev libisal-dev libdeflate-dev
    python3-nibabel python3-pydicom python3-numpy python3-tifffile teem-apps
    python3-dev pybind11-dev python3-pytest python3-distributed python3-scipy python3-pil
    xvfb xauth openbox
    dpkg-dev file man-db groff-base librsvg2-bin desktop-file-utils appstream shared-mime-info
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
