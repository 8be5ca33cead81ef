// Building the eighteen access-control manifests, and resolving the sets the capability draws on.
#include <benchmark/benchmark.h>

#include "context/manifests.h"
#include "toolkit/acl/resolve.h"

namespace {

void BM_BuildAclManifests(benchmark::State& state) {
  for (auto _ : state) {
    auto manifests = context::build_acl_manifests();
    benchmark::DoNotOptimize(manifests);
  }
}
BENCHMARK(BM_BuildAclManifests)->Unit(benchmark::kMicrosecond);

void BM_ResolveCoreDefault(benchmark::State& state) {
  const auto manifests = context::build_acl_manifests();
  for (auto _ : state) {
    auto resolved = toolkit::acl::resolve(manifests, "core:default");
    benchmark::DoNotOptimize(resolved);
  }
}
BENCHMARK(BM_ResolveCoreDefault)->Unit(benchmark::kMicrosecond);

}  // namespace
