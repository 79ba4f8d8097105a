#!/usr/bin/env bash
# Updater: signature checks and a whole installation of a 64 MiB download from the fake server.
source "$(dirname "$0")/../lib.sh"
build_web
build_desktop Release
"$DESKTOP/build/Release/updater_bench" 2>/dev/null >> "${VN_BENCH_OUT:?}"
