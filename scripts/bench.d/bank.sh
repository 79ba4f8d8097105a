#!/usr/bin/env bash
# Bank connection: RS256 token signing, a vault load, and one whole eb_get_transactions round
# trip (three pages) through the dispatcher against the fake provider on 127.0.0.1, and 1,000
# parallel requests to the local bank gateway (also beside 100 slow clients).
source "$(dirname "$0")/../lib.sh"
build_desktop Release
OUT="${VN_BENCH_OUT:?}"
"$DESKTOP/build/Release/bank_bench" | grep '^{' >> "$OUT"
