#!/usr/bin/env bash
# The bridge's round trip beside a bare WebKit script-message round trip, on a private display;
# prints both medians and their ratio (goal: at most 1.3).
#   bench/ipc/round_trip.sh [BUILD_DIR]   (default build/bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bench}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$root/tests/with-display" "$build/bench/ipc/ipc_round_trip_bench" --benchmark_repetitions=10 \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$out"
python3 - "$out" <<'PY'
import json, sys
runs = {b["run_name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
# Each iteration is 200 calls one after another.
bridge, bare = runs["round_trips/bridge/manual_time"] / 200, runs["round_trips/bare_webkit/manual_time"] / 200
print(f"per call: bridge {bridge:.1f} us, bare WebKit {bare:.1f} us, ratio {bridge / bare:.2f}")
PY
