#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail

packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 fonts-wine xvfb xauth
          cmake ninja-build googletest tcl nasm dpkg-dev sqlite3 python3 file gcc make xz-utils
          # the native fuzz targets: clang with libFuzzer and the sanitizers, and the libraries' own
          # development packages
          clang-14 libclang-rt-14-dev pkg-config libjpeg62-turbo-dev libpugixml-dev libsqlite3-dev)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "quorvel: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
fi
echo "quorvel: installing ${missing[*]}"
apt-get update -q >/dev/null
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null
