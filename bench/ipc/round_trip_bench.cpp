// A page-to-native-to-page round trip of a tiny command through the bridge, beside a bare WebKit
// script-message round trip (a handler with reply in the page's own world that answers at once).
// Goal: bridge / bare at most 1.3 (medians). Needs a display: run it with round_trip.sh.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "toolkit/app/builder.h"
#include "toolkit/ipc/args.h"
#include "toolkit/webview/window_builder.h"

namespace {

constexpr int kCallsPerRun = 200;

class OnePage final : public toolkit::AssetProvider {
 public:
  void prepare() override {}
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const override {
    if (key != "/index.html") return std::nullopt;
    const std::string page = "<!doctype html><html><body>bench</body></html>";
    return std::vector<std::uint8_t>(page.begin(), page.end());
  }
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries() const override {
    return {};
  }
  std::vector<std::string> policy_hashes(std::string_view) const override { return {}; }
};

bool spin_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

// Runs `body` as an async function in the page and returns its number result.
double run_js(WebKitWebView* view, const std::string& body) {
  struct Result {
    bool done = false;
    double value = -1;
  } result;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* object, GAsyncResult* async, gpointer data) {
        auto& out = *static_cast<Result*>(data);
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(object), async, nullptr);
        if (value) {
          out.value = jsc_value_to_double(value);
          g_object_unref(value);
        }
        out.done = true;
      },
      &result);
  spin_until([&] { return result.done; });
  return result.value;
}

gboolean answer_bare(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                     gpointer) {
  JSCValue* answer =
      jsc_value_new_string(jsc_value_get_context(value), "{\"ok\":true,\"value\":null}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

struct Page {
  std::optional<toolkit::AppHandle> app;
  WebKitWebView* view = nullptr;
};

// The application with one plugin command that answers at once, granted to its own pages, and a
// window on its page; plus the bare handler in the page's world.
Page& page() {
  static Page page = [] {
    Page p;
    toolkit::acl::AppCapability capability;
    toolkit::acl::CommandGrant grant{.origin = toolkit::acl::LocalOrigin{}};
    grant.window_patterns.push_back(*url::Glob::compile("main"));
    capability.command_grants["plugin:bench|ping"].push_back(grant);
    capability.command_grants["plugin:bench|take"].push_back(std::move(grant));
    toolkit::Builder builder;
    builder.plugin(
        *toolkit::PluginBuilder("bench")
             .command("ping", [](toolkit::AppHandle&,
                                 toolkit::ipc::Invoke call) { call.responder.resolve(nullptr); })
             // Takes `data` as the print command does, and answers once it has the bytes.
             .command("take",
                      [](toolkit::AppHandle&, toolkit::ipc::Invoke call) {
                        auto data = toolkit::ipc::take_bytes_arg(call, call.command, "data");
                        if (!data) return call.responder.reject(data.error());
                        call.responder.resolve(data->size());
                      })
             .build());
    auto app = builder.build(toolkit::AppContext{
        .configuration = {},
        .package_details = {},
        .application_icon = std::nullopt,
        .default_window_icon = std::nullopt,
        .access_authority = toolkit::acl::RuntimeAuthority({}, std::move(capability)),
        .assets = std::make_unique<OnePage>(),
        .page_scripts = std::nullopt});
    if (!app) std::abort();
    p.app.emplace(std::move(*app));
    toolkit::WindowEntry entry;
    entry.label = "main";
    entry.create = false;
    auto window_builder = toolkit::webview::WindowBuilder::from_entry(*p.app, entry);
    if (!window_builder) std::abort();
    auto window = std::move(*window_builder).build();
    if (!window) std::abort();
    p.view = WEBKIT_WEB_VIEW(window->native_webview());
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(p.view);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare",
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(answer_bare),
                     nullptr);
    spin_until([&] { return !webkit_web_view_is_loading(p.view); });
    spin_until([&] {
      return run_js(p.view, "return typeof window.__toolkit === 'object' ? 1 : 0;") == 1;
    });
    return p;
  }();
  return page;
}

// One iteration: kCallsPerRun calls one after another, timed in the page.
void round_trips(benchmark::State& state, const std::string& call) {
  auto& p = page();
  const std::string body = "const n = " + std::to_string(kCallsPerRun) +
                           "; const t0 = performance.now(); for (let i = 0; i < n; ++i) await " +
                           call + "; return performance.now() - t0;";
  run_js(p.view, body);  // warm up
  for (auto _ : state) {
    const double batch_ms = run_js(p.view, body);
    if (batch_ms < 0) state.SkipWithError("the page's script failed");
    state.SetIterationTime(batch_ms / 1000.0);
  }
}

BENCHMARK_CAPTURE(round_trips, bridge, std::string("window.__toolkit.invoke('plugin:bench|ping')"))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(round_trips, bare_webkit,
                  std::string("window.webkit.messageHandlers.bare.postMessage('ping')"))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A label's bytes from the page's call to the native side holding them as a byte vector: 1 MiB of
// `data` through the bridge, beside a bare script message carrying the same arguments' JSON text.
// Each iteration is one call, the array made once beforehand.
void one_call(benchmark::State& state, const std::string& call) {
  auto& p = page();
  run_js(p.view, "window.label = {printerName: 'Etiket', data: Array.from({length: " +
                     std::to_string(state.range(0)) + "}, (_, i) => (i * 7919) % 256)}; return 1;");
  const std::string body =
      "const t0 = performance.now(); await " + call + "; return performance.now() - t0;";
  for (auto _ : state) {
    const double ms = run_js(p.view, body);
    if (ms < 0) state.SkipWithError("the page's script failed");
    state.SetIterationTime(ms / 1000.0);
  }
}
BENCHMARK_CAPTURE(one_call, bridge_print,
                  std::string("window.__toolkit.invoke('plugin:bench|take', window.label)"))
    ->Arg(1 << 20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(
    one_call, bare_webkit_print,
    std::string("window.webkit.messageHandlers.bare.postMessage(JSON.stringify(window.label))"))
    ->Arg(1 << 20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The UI process's peak resident memory over one call of 1, 8 or 64 MiB through the bridge, as a
// multiple of the payload: counter peak_over_payload. Run it alone
// (--benchmark_filter=peak_memory), as the high-water mark is the process's.
std::size_t status_kib(const char* field) {
  FILE* status = std::fopen("/proc/self/status", "r");
  char line[256];
  std::size_t value = 0;
  while (status && std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, field, std::strlen(field)) == 0) {
      value = std::strtoull(line + std::strlen(field), nullptr, 10);
    }
  }
  if (status) std::fclose(status);
  return value;
}
void peak_memory(benchmark::State& state) {
  auto& p = page();
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
  for (auto _ : state) {
    const std::size_t before = status_kib("VmRSS:");
    const double ms = run_js(
        p.view,
        "const label = {printerName: 'Etiket', data: Array.from({length: " + std::to_string(bytes) +
            "}, (_, i) => (i * 7919) % 256)}; const t0 = performance.now(); "
            "let n; try { n = await window.__toolkit.invoke('plugin:bench|take', label); } catch "
            "(e) { console.log(String(e)); return -2; } "
            "return n === " +
            std::to_string(bytes) + " ? performance.now() - t0 : -1;");
    if (ms < 0)
      state.SkipWithError(ms < -1.5 ? "the call was rejected" : "wrong size or failed script");
    state.SetIterationTime(ms / 1000.0);
    const std::size_t peak = status_kib("VmHWM:");
    state.counters["peak_over_payload"] =
        static_cast<double>(peak - before) * 1024.0 / static_cast<double>(bytes);
  }
}
BENCHMARK(peak_memory)
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
