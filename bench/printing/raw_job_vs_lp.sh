#!/usr/bin/env bash
# A 1 MiB raw job to a CUPS queue through print_raw_data, side by side with `lp -o raw` of the same
# bytes, each until the bytes have arrived; prints the medians and their ratio (goal: <= 1.10).
#   bench/printing/raw_job_vs_lp.sh [REPETITIONS]
# Builds the bench preset; needs root for the scheduler of tests/with-cups.
set -euo pipefail
cd "$(dirname "$0")/../.."
repetitions=${1:-7}

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" --target printing_bench
out=$(mktemp)
trap 'rm -f "$out"' EXIT
tests/with-cups --queue Bench -- build/bench/bench/printing/printing_bench \
  --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json

python3 - "$out" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
median = {r["run_name"].split("/")[0]: r["real_time"] for r in runs
          if r.get("aggregate_name") == "median"}
ours, lp = median["BM_PrintRawData"], median["BM_LpRaw"]
ratio = ours / lp
print(f"median print_raw_data {ours:.2f} ms, lp -o raw {lp:.2f} ms, ratio {ratio:.3f} "
      f"(goal <= 1.10: {'met' if ratio <= 1.10 else 'missed'})")
PY
