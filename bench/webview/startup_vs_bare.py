#!/usr/bin/env python3
"""Start-up of the program (process start until its start page runs) and its UI process's peak
memory, side by side with a bare WebKitGTK program loading the same page; prints the medians and
the ratios (goals: at most 1.10 each).

    bench/webview/startup_vs_bare.py [REPETITIONS]   (default 15; each runs both programs 3 times)

Builds the bench preset into build/bench-webview, with the loopback product settings of the e2e
preset: the page comes from the end-to-end stand-in (tests/e2e/harness) inside the loopback-only
sandbox, where only names under "localhost" resolve.
"""
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.join(ROOT, "build", "bench-webview")
SETTINGS = {"VOSTANE_PRODUCT_DOMAIN": "vostane.localhost", "VOSTANE_PREVIEW_HOST": "preview.localhost",
            "VOSTANE_HOSTING_DOMAIN": "hosting.localhost"}

if not os.environ.get("VOSTANE_IN_SANDBOX"):
    subprocess.run(["cmake", "--preset", "bench", "-B", BUILD]
                   + ["-D%s=%s" % item for item in SETTINGS.items()],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j", str(min(os.cpu_count() or 1, 4)), "--target",
                    "vostane", "bare_webkit", "webview_startup_bench"], cwd=ROOT, check=True)
    os.environ["E2E_PRODUCT_DOMAIN"] = SETTINGS["VOSTANE_PRODUCT_DOMAIN"]
    os.environ["E2E_PREVIEW_HOST"] = SETTINGS["VOSTANE_PREVIEW_HOST"]
    os.environ["E2E_HOSTING_DOMAIN"] = SETTINGS["VOSTANE_HOSTING_DOMAIN"]

sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import session  # noqa: E402

session.enter_sandbox()

repetitions = sys.argv[1] if len(sys.argv) > 1 else "15"
start_url = "https://%s/giris" % session.PRODUCT
read_end, write_end = os.pipe()


def loaded(hello):
    if hello["top"] and hello["href"] == start_url:
        os.write(write_end, b"\n")


run = session.Session("bench", on_page=loaded)
try:
    env = run.environment()
    env.update(VOSTANE_BIN=os.path.join(BUILD, "src", "vostane"),
               BARE_WEBKIT_BIN=os.path.join(BUILD, "bench", "webview", "bare_webkit"),
               BENCH_START_URL=start_url, BENCH_LOADED_FD=str(read_end))
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([os.path.join(BUILD, "bench", "webview", "webview_startup_bench"),
                        "--benchmark_repetitions=" + repetitions,
                        "--benchmark_enable_random_interleaving=true",
                        "--benchmark_report_aggregates_only=true",
                        "--benchmark_out=" + out.name, "--benchmark_out_format=json"],
                       env=env, pass_fds=(read_end,), check=True)
        runs = json.load(open(out.name))["benchmarks"]
finally:
    run.close(False)

median = {r["run_name"].split("/")[0]: r for r in runs if r.get("aggregate_name") == "median"}
ours, bare = median["BM_ProgramStartup"], median["BM_BareWebKitStartup"]
time_ratio = ours["real_time"] / bare["real_time"]
memory_ratio = ours["peak_rss_mib"] / bare["peak_rss_mib"]


def verdict(ratio):
    return "met" if ratio <= 1.10 else "missed"


print("start-up, median: program %.0f ms, bare WebKitGTK %.0f ms, ratio %.3f (goal <= 1.10: %s)"
      % (ours["real_time"], bare["real_time"], time_ratio, verdict(time_ratio)))
print("UI process peak memory, median: program %.1f MiB, bare WebKitGTK %.1f MiB, ratio %.3f "
      "(goal <= 1.10: %s)" % (ours["peak_rss_mib"], bare["peak_rss_mib"], memory_ratio,
                              verdict(memory_ratio)))
