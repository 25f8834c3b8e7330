#!/usr/bin/env bash
# Builds the Windows programs and lays them out in one folder a Windows user can copy and run:
#   bash tools/windows-folder.sh FOLDER
# FOLDER receives TolZeb.exe, zeb.exe, TolZebShellExt.dll and scripts/ (see the README).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: bash tools/windows-folder.sh FOLDER" >&2; exit 2; }
FOLDER=$(realpath -m "$1")
cd "$(dirname "$0")/.."
export LC_ALL=C.UTF-8 LANG=C.UTF-8
bash tools/install-deps.sh
cmake -S . -B build/win64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build build/win64 -j"$(nproc)" --target TolZeb zeb TolZebShellExt
cmake --install build/win64 --prefix "$FOLDER"
echo "installed in $FOLDER"
