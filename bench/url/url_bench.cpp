// Figures of the url library: parsing throughput over the web-platform-tests inputs and over a
// generated corpus of 100,000 realistic URLs (url_corpus.h), compiling the capability's three URL
// patterns (with the build's domains), and one match.
//   goals: >= 1,000,000 URLs/s on one thread; <= 20 us per compile; <= 200 ns per match.
//   build/bench/bench/url/url_bench --benchmark_filter=Corpus --benchmark_repetitions=10
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "url/glob.h"
#include "url/url.h"
#include "url/url_pattern.h"
#include "url_corpus.h"

namespace {

// One test input: the text to parse and, when the entry has a base, that base already parsed, so
// the timed loop measures only the input's own parse.
struct Input {
  std::string text;
  std::optional<url::Url> base;
};

// The inputs of urltestdata.json with their parsed bases; empty when the data folder is missing.
const std::vector<Input>& wpt_inputs() {
  // The static lambda runs on the first call only; every later call, from any benchmark, returns
  // the same vector.
  static const std::vector<Input> inputs = [] {
    std::vector<Input> out;
    std::ifstream file(std::string(VOSTANE_WPT_DIR) + "/urltestdata.json");
    if (!file) return out;
    // With exceptions turned off, malformed JSON yields a discarded value instead of throwing, so
    // a broken file ends as an empty list just like a missing one.
    const auto data = nlohmann::json::parse(file, nullptr, false);
    if (data.is_discarded()) return out;
    for (const auto& entry : data) {
      // Non-object array elements are skipped; only objects carry an input.
      if (!entry.is_object()) continue;
      Input input{entry["input"].get<std::string>(), std::nullopt};
      if (entry["base"].is_string()) {
        auto base = url::parse(entry["base"].get<std::string>());
        // An entry whose base does not parse is dropped entirely rather than timed as a parse
        // without a base.
        if (!base) continue;
        input.base = std::move(*base);
      }
      out.push_back(std::move(input));
    }
    return out;
  }();
  return inputs;
}

void BM_ParseWptInputs(benchmark::State& state) {
  const auto& inputs = wpt_inputs();
  // An empty list means the file was missing or unreadable, so the run reports an error instead of
  // timing an empty loop.
  if (inputs.empty()) {
    state.SkipWithError("urltestdata.json not found in tests/wpt");
    return;
  }
  for (auto _ : state) {
    for (const Input& input : inputs) {
      auto parsed = url::parse(input.text, input.base ? &*input.base : nullptr);
      // Keeps the parse result alive so the compiler cannot remove the call being timed.
      benchmark::DoNotOptimize(parsed);
    }
  }
  // Both figures count every URL of every iteration, e.g. 50 iterations over 600 inputs give
  // 30,000 items; kIsRate divides that total by the elapsed time.
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(inputs.size()));
  state.counters["URLs/s"] = benchmark::Counter(double(state.iterations()) * double(inputs.size()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseWptInputs);

// Corpus entries together with their bases parsed ahead of time, plus the summed input length used
// for the bytes-per-second figure.
struct CorpusInputs {
  std::vector<url_bench::CorpusEntry> entries;
  std::vector<url::Url> bases;
  std::size_t bytes = 0;
};

const CorpusInputs& corpus_inputs() {
  static const CorpusInputs inputs = [] {
    CorpusInputs out;
    // The default seed is fixed, so every run measures the same 100,000 inputs.
    out.entries = url_bench::generate_url_corpus(100000);
    // Bases are parsed in the order of corpus_bases(), so an entry's base index addresses this
    // vector directly.
    for (const auto& base : url_bench::corpus_bases()) out.bases.push_back(*url::parse(base));
    for (const auto& entry : out.entries) out.bytes += entry.input.size();
    return out;
  }();
  return inputs;
}

void BM_ParseGeneratedCorpus(benchmark::State& state) {
  const CorpusInputs& inputs = corpus_inputs();
  for (auto _ : state) {
    for (const auto& entry : inputs.entries) {
      auto parsed = url::parse(entry.input,
                               entry.base < 0 ? nullptr : &inputs.bases[std::size_t(entry.base)]);
      benchmark::DoNotOptimize(parsed);
    }
  }
  const double urls = double(state.iterations()) * double(inputs.entries.size());
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(inputs.bytes));
  state.counters["URLs/s"] = benchmark::Counter(urls, benchmark::Counter::kIsRate);
}
// Milliseconds, because a single iteration parses the whole corpus.
BENCHMARK(BM_ParseGeneratedCorpus)->Unit(benchmark::kMillisecond);

void BM_ParseStartUrl(benchmark::State& state) {
  // The adjacent string literals are joined at compile time into one absolute address.
  const std::string start = "https://" VOSTANE_PRODUCT_DOMAIN "/giris";
  for (auto _ : state) {
    auto parsed = url::parse(start);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseStartUrl);

// Indexed 0 to 2 by DenseRange below: one exact host and two hosts with a wildcard subdomain.
const std::string kPatterns[] = {
    "https://" VOSTANE_PRODUCT_DOMAIN "/*",
    "https://*." VOSTANE_PRODUCT_DOMAIN "/*",
    "https://*." VOSTANE_HOSTING_DOMAIN "/*",
};

void BM_CompileCapabilityPattern(benchmark::State& state) {
  const std::string& text = kPatterns[state.range(0)];
  state.SetLabel(text);
  for (auto _ : state) {
    // The pattern is compiled again on every iteration, so the time is that of compilation alone.
    auto pattern = url::UrlPattern::compile_remote_origin(text);
    if (!pattern) state.SkipWithError("pattern did not compile");
    benchmark::DoNotOptimize(pattern);
  }
}
BENCHMARK(BM_CompileCapabilityPattern)->DenseRange(0, 2);

void BM_MatchCapabilityPattern(benchmark::State& state) {
  // Pattern and address are built once, outside the timed loop; each index picks an address its
  // pattern should accept.
  const auto pattern = url::UrlPattern::compile_remote_origin(kPatterns[state.range(0)]);
  const auto address =
      url::parse(state.range(0) == 0   ? "https://" VOSTANE_PRODUCT_DOMAIN "/giris?x=1#top"
                 : state.range(0) == 1 ? "https://app." VOSTANE_PRODUCT_DOMAIN "/giris?x=1"
                                       : "https://preview-42." VOSTANE_HOSTING_DOMAIN "/giris");
  // Confirms the match succeeds before timing, so the loop measures the accepting path and not an
  // early rejection.
  if (!pattern || !address || !pattern->test(*address)) {
    state.SkipWithError("pattern or address broken");
    return;
  }
  state.SetLabel(kPatterns[state.range(0)]);
  for (auto _ : state) benchmark::DoNotOptimize(pattern->test(*address));
}
BENCHMARK(BM_MatchCapabilityPattern)->DenseRange(0, 2);

void BM_GlobMatchMain(benchmark::State& state) {
  // Compiled once; the loop times only the match.
  const auto glob = url::Glob::compile("main");
  for (auto _ : state) benchmark::DoNotOptimize(glob->matches("main"));
}
BENCHMARK(BM_GlobMatchMain);

}  // namespace

BENCHMARK_MAIN();
