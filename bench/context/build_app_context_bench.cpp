// The cost of building the whole application context (done once at start-up).
#include <benchmark/benchmark.h>

#include "context/build_app_context.h"

namespace {

void BM_BuildAppContext(benchmark::State& state) {
  for (auto _ : state) {
    // Each iteration builds a fresh context from the embedded asset table, so the figure covers
    // the whole build.
    auto ctx = context::build_app_context(context::embedded_asset_table());
    benchmark::DoNotOptimize(ctx);
  }
}
// Five repetitions, with only their aggregates (mean, median, spread) reported rather than each
// run.
BENCHMARK(BM_BuildAppContext)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_LookupFallbackPage(benchmark::State& state) {
  // The provider is built once, outside the loop, so only the lookup of "/index.html" is timed.
  context::AssetTableProvider assets(context::embedded_asset_table());
  for (auto _ : state) benchmark::DoNotOptimize(assets.lookup("/index.html"));
}
BENCHMARK(BM_LookupFallbackPage)->Unit(benchmark::kMicrosecond);

}  // namespace
