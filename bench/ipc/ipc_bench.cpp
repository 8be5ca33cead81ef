// The bridge's native side. Goals: the check of a granted command at most 300 ns (median);
// decoding `data` of 1 MiB (about 4 MB of JSON) at least as fast as simdjson's On-Demand parser
// reading the same array into a byte vector (the reference, run beside it).
//   build/bench/bench/ipc/ipc_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only
//   --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <string>

#include "context/build_app_context.h"
#include "settings.h"
#include "toolkit/app/app.h"
#include "toolkit/ipc/args.h"
#include "toolkit/ipc/bridge.h"
#include "toolkit/ipc/json_parse.h"
#include "toolkit/ipc/message.h"
#include "toolkit/ipc/route.h"

namespace {

using toolkit::acl::LocalPage;
using toolkit::acl::RemotePage;

const toolkit::acl::RuntimeAuthority& authority() {
  static const auto ctx = context::build_app_context(context::embedded_asset_table());
  return ctx.access_authority;
}

void check(benchmark::State& state, std::string_view command, std::optional<std::string> page) {
  const auto& auth = authority();
  std::optional<url::Url> parsed;
  if (page) parsed = *url::parse(*page);
  for (auto _ : state) {
    auto grants = parsed ? auth.check(command, "main", "main", RemotePage{*parsed})
                         : auth.check(command, "main", "main", LocalPage{});
    benchmark::DoNotOptimize(grants);
  }
}

const std::string kProduct(settings::product_domain);
const std::string kHosting(settings::hosting_domain);

// print_raw_data, admitted by the first entry (local), second (the product domain) and last
// (a sub-domain of the hosting domain: three URL patterns tried).
BENCHMARK_CAPTURE(check, granted_local, "print_raw_data", std::nullopt);
BENCHMARK_CAPTURE(check, granted_product, "print_raw_data", "https://" + kProduct + "/giris");
BENCHMARK_CAPTURE(check, granted_hosting, "print_raw_data",
                  "https://preview-42." + kHosting + "/giris?x=1");
// The longest list: four groups, sixteen entries, of which four match (and are copied).
BENCHMARK_CAPTURE(check, granted_dialog_message_local, "plugin:dialog|message", std::nullopt);
BENCHMARK_CAPTURE(check, granted_dialog_message_product, "plugin:dialog|message",
                  "https://" + kProduct + "/giris");
BENCHMARK_CAPTURE(check, refused_http, "print_raw_data", "http://" + kProduct + "/giris");
BENCHMARK_CAPTURE(check, refused_unknown, "plugin:window|set_title", std::nullopt);

// The whole decision as the bridge makes it for a remote frame: its address parsed, then checked.
void access_check_remote(benchmark::State& state) {
  const toolkit::ipc::CallSource source{.window_label = "main",
                                        .webview_label = "main",
                                        .url = "https://" + kProduct + "/giris",
                                        .local = false};
  for (auto _ : state) {
    auto grants = toolkit::ipc::access_check(authority(), "print_raw_data", source);
    benchmark::DoNotOptimize(grants);
  }
}
BENCHMARK(access_check_remote);

// A print_raw_data message with 1 MiB of data, as the bridge script posts it.
const std::string& message_1mib() {
  static const std::string text = [] {
    std::string t =
        R"({"url":"https://)" + kProduct +
        R"(/giris","call":{"id":1,"cmd":"print_raw_data","args":{"printerName":"Etiket","data":[)";
    std::uint32_t state = 7;
    for (std::size_t i = 0; i < (1u << 20); ++i) {
      state = state * 1664525u + 1013904223u;
      if (i) t += ',';
      t += std::to_string(state >> 24);
    }
    return t + "]}}}";
  }();
  return text;
}

toolkit::ipc::Invoke call_of(toolkit::ipc::Message message) {
  return toolkit::ipc::Invoke{.command = std::move(message.command),
                              .payload = std::move(message.payload),
                              .responder = {},
                              .source = {}};
}

// Message text to the byte vector that the command body receives.
void decode_data_1mib(benchmark::State& state) {
  const auto& text = message_1mib();
  for (auto _ : state) {
    auto call = call_of(*toolkit::ipc::decode_message(text));
    auto data = toolkit::ipc::read_arg<std::vector<std::uint8_t>>(call, "data");
    benchmark::DoNotOptimize(data);
    state.PauseTiming();
    toolkit::ipc::release_payload(call.payload);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(decode_data_1mib)->Unit(benchmark::kMillisecond);

// The message text straight to the byte vector: the arguments read with byte arrays on, `data`
// moved out. The figure to hold against the reference below.
void decode_data_1mib_one_pass(benchmark::State& state) {
  const auto& text = message_1mib();
  for (auto _ : state) {
    auto call = call_of(*toolkit::ipc::decode_message(text));
    auto data = toolkit::ipc::take_bytes_arg(call, "print_raw_data", "data");
    benchmark::DoNotOptimize(data);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(decode_data_1mib_one_pass)->Unit(benchmark::kMillisecond);

// The reference: simdjson On-Demand on the same text (padded as it needs, outside the timing),
// reading `data` into a byte vector with the same checks: every element an integer up to 255.
void simdjson_on_demand_data_1mib(benchmark::State& state) {
  const auto& text = message_1mib();
  const simdjson::padded_string padded(text);
  simdjson::ondemand::parser parser;
  for (auto _ : state) {
    auto doc = parser.iterate(padded);
    auto array = doc["call"]["args"]["data"].get_array();
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    bool ok = !array.error();
    for (auto element : array) {
      std::uint64_t value;
      if (element.get_uint64().get(value) != simdjson::SUCCESS || value > 255) {
        ok = false;
        break;
      }
      bytes.push_back(static_cast<std::uint8_t>(value));
    }
    if (!ok || bytes.size() != (1u << 20)) state.SkipWithError("simdjson did not read the array");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(simdjson_on_demand_data_1mib)->Unit(benchmark::kMillisecond);

// simdjson's DOM parser on the same text: the whole tree, then the array read into bytes.
void simdjson_dom_data_1mib(benchmark::State& state) {
  const auto& text = message_1mib();
  const simdjson::padded_string padded(text);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::array array;
    if (parser.parse(padded)["call"]["args"]["data"].get(array) != simdjson::SUCCESS) {
      state.SkipWithError("simdjson did not read the array");
      break;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(array.size());
    for (auto element : array) {
      std::uint64_t value;
      if (element.get(value) != simdjson::SUCCESS || value > 255) break;
      bytes.push_back(static_cast<std::uint8_t>(value));
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(simdjson_dom_data_1mib)->Unit(benchmark::kMillisecond);

// The same, with the release of the decoded payload counted too.
void decode_data_1mib_and_release(benchmark::State& state) {
  const auto& text = message_1mib();
  for (auto _ : state) {
    auto call = call_of(*toolkit::ipc::decode_message(text));
    auto data = toolkit::ipc::read_arg<std::vector<std::uint8_t>>(call, "data");
    benchmark::DoNotOptimize(data);
    toolkit::ipc::release_payload(call.payload);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(decode_data_1mib_and_release)->Unit(benchmark::kMillisecond);

// The argument reader alone, from the decoded value.
void read_data_1mib(benchmark::State& state) {
  const auto& text = message_1mib();
  auto call = call_of(*toolkit::ipc::decode_message(text));
  for (auto _ : state) {
    auto data = toolkit::ipc::read_arg<std::vector<std::uint8_t>>(call, "data");
    benchmark::DoNotOptimize(data);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(read_data_1mib)->Unit(benchmark::kMillisecond);

// For comparison: the general-purpose JSON parser on the same text.
void library_parse_1mib(benchmark::State& state) {
  const auto& text = message_1mib();
  for (auto _ : state) {
    auto value = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(value);
    state.PauseTiming();
    toolkit::ipc::Payload payload = std::move(value);
    toolkit::ipc::release_payload(payload);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(library_parse_1mib)->Unit(benchmark::kMillisecond);

// A print_raw_data message of `bytes` bytes of data from `page`, as the bridge script posts it.
std::string print_message(std::string_view page, std::size_t bytes) {
  std::string text =
      R"({"url":")" + std::string(page) +
      R"(","call":{"id":1,"cmd":"print_raw_data","args":{"printerName":"Etiket","data":[)";
  text.reserve(text.size() + bytes * 4 + 8);
  std::uint32_t state = 7;
  for (std::size_t i = 0; i < bytes; ++i) {
    state = state * 1664525u + 1013904223u;
    if (i) text += ',';
    text += std::to_string(state >> 24);
  }
  return text + "]}}}";
}

// The application as the program builds it, with a dispatcher that takes `data` and drops it.
toolkit::AppHandle& app() {
  static toolkit::AppHandle handle(std::make_shared<toolkit::App>(
      context::build_app_context(context::embedded_asset_table()),
      [](toolkit::ipc::Invoke& call) {
        auto data = toolkit::ipc::take_bytes_arg(call, call.command, "data");
        benchmark::DoNotOptimize(data);
        call.responder.resolve(nullptr);
        return true;
      },
      std::vector<toolkit::Plugin>{}));
  return handle;
}

// One message through the bridge's native side, from the text to the reply.
void handle(benchmark::State& state, const std::string& text, bool expect_ok) {
  for (auto _ : state) {
    bool ok = false;
    toolkit::ipc::handle_message(
        app(), "main", "main", text,
        toolkit::ipc::Responder([&](toolkit::ipc::Reply reply) { ok = reply.ok; }));
    if (ok != expect_ok) state.SkipWithError("unexpected reply");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Refusing a call from a frame that no grant admits costs the same whatever it carries: 1 KiB
// and 64 MiB of data (about 4 KB and 240 MB of text).
const std::string kForeign = "https://foreign.example/giris";
void refuse_foreign_1kib(benchmark::State& state) {
  static const std::string text = print_message(kForeign, 1024);
  handle(state, text, false);
}
BENCHMARK(refuse_foreign_1kib)->Unit(benchmark::kMicrosecond);
void refuse_foreign_64mib(benchmark::State& state) {
  static const std::string text = print_message(kForeign, 64u << 20);
  handle(state, text, false);
}
BENCHMARK(refuse_foreign_64mib)->Unit(benchmark::kMicrosecond);

// An admitted call, the bytes handed to the dispatcher: 1 KiB and 1 MiB.
void admit_1kib(benchmark::State& state) {
  static const std::string text = print_message("https://" + kProduct + "/giris", 1024);
  handle(state, text, true);
}
BENCHMARK(admit_1kib)->Unit(benchmark::kMicrosecond);
void admit_1mib(benchmark::State& state) {
  static const std::string text = print_message("https://" + kProduct + "/giris", 1u << 20);
  handle(state, text, true);
}
BENCHMARK(admit_1mib)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
