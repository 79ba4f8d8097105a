#!/usr/bin/env bash
# Desktop host: cold start to first paint under Xvfb against a bare WebKitGTK host serving the same
# export, resident memory after load and after route round trips, idle CPU of the window, binary
# size and asset lookup time, beside the size of the front end's export.
source "$(dirname "$0")/../lib.sh"
build_web
build_desktop Release
BUILD="$DESKTOP/build/Release"
OUT="${VN_BENCH_OUT:?}"

"$BUILD/asset_lookup_bench" >> "$OUT"

dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  node "$DESKTOP/bench/window.mjs" "$BUILD/vellanorda" "$BUILD/bare_webkit_host" "$WEB/out" "${VN_BENCH_RUNS:-7}" 2>/dev/null \
  | grep '^{' >> "$OUT"

mb() { awk -v b="$1" 'BEGIN { printf "%.2f", b / 1048576 }'; }
binary_bytes=$(stat -c %s "$BUILD/vellanorda")
export_bytes=$(find "$WEB/out" -type f ! -name '.*' -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
stored_bytes=$(stat -c %s "$BUILD/src/assets/generated/assets_blob.bin")
export_files=$(find "$WEB/out" -type f ! -name '.*' | wc -l)
printf '{"name":"desktop: binary size with embedded assets","medianMs":%s,"unit":"MB","runs":1}\n' "$(mb "$binary_bytes")" >> "$OUT"
printf '{"name":"desktop: export size (unpacked)","medianMs":%s,"unit":"MB","runs":1,"note":"%s files"}\n' "$(mb "$export_bytes")" "$export_files" >> "$OUT"
printf '{"name":"desktop: export size (stored, Brotli)","medianMs":%s,"unit":"MB","runs":1}\n' "$(mb "$stored_bytes")" >> "$OUT"
