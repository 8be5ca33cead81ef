// Trust and access decisions rest on our URL parser naming the same host as the web engine. This
// parses every host of the IDNA conformance data both ways, ours and `new URL()` in a real web
// view, and compares. Where the data expects newer Unicode mapping tables than the system's ICU,
// both answer alike, and those answers are counted.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <iostream>

#include "support.h"
#include "url/url.h"
#include "wpt_data.h"

namespace {

using nlohmann::json;

struct HostCase {
  std::string input;
  std::optional<std::string> expected;  // from the data file; nullopt: the parse fails
};

std::vector<HostCase> host_cases(const char* file) {
  std::vector<HostCase> cases;
  for (const json& entry : url_test::load_wpt(file)) {
    if (entry.is_string() || entry["input"].get<std::string>().empty()) continue;
    cases.push_back({entry["input"].get<std::string>(),
                     entry["output"].is_null()
                         ? std::nullopt
                         : std::optional<std::string>(entry["output"].get<std::string>())});
  }
  return cases;
}

// The host that the engine gives "https://" + input + "/x", or null when it throws.
std::vector<std::optional<std::string>> engine_hosts(WebKitWebView* view,
                                                     const std::vector<HostCase>& cases) {
  json inputs = json::array();
  for (const auto& c : cases) inputs.push_back(c.input);
  const json result = support::run_js(view, "const inputs = " + inputs.dump() + R"JS(;
      return inputs.map((input) => {
        try { return new URL("https://" + input + "/x").host; } catch (e) { return null; }
      });)JS");
  std::vector<std::optional<std::string>> hosts;
  if (!result.is_array() || result.size() != cases.size()) {
    ADD_FAILURE() << "unexpected answer from the page: " << result.dump().substr(0, 200);
    return hosts;
  }
  for (const json& host : result) {
    hosts.push_back(host.is_string() ? std::optional<std::string>(host.get<std::string>())
                                     : std::nullopt);
  }
  return hosts;
}

std::optional<std::string> our_host(const std::string& input) {
  auto parsed = url::parse("https://" + input + "/x");
  if (!parsed) return std::nullopt;
  return std::string(parsed->host());
}

std::string shown(const std::optional<std::string>& host) {
  return host ? *host : "failure";
}

class HostAgreement : public testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

TEST_P(HostAgreement, OurParserNamesTheSameHostAsTheWebEngine) {
  URL_TEST_REQUIRE_WPT();
  const auto cases = host_cases(GetParam());
  ASSERT_FALSE(cases.empty());
  auto* view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
  webkit_web_view_load_html(view, "<!doctype html><title>hosts</title>", "about:blank");
  ASSERT_TRUE(support::wait_loaded(view));
  const auto engine = engine_hosts(view, cases);
  ASSERT_EQ(engine.size(), cases.size());
  // Where the engine takes the address, we must name the same host. Where it refuses one (it
  // follows an older edition of the standard for invalid Punycode labels), no page can come from
  // that address; there we must give what the standard says, or refuse as well.
  int same_host = 0, engine_refuses = 0, both_differ_from_data = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto ours = our_host(cases[i].input);
    const auto& expected = cases[i].expected;
    if (engine[i]) {
      EXPECT_EQ(ours, engine[i]) << GetParam() << " input: " << cases[i].input << ": ours "
                                 << shown(ours) << ", engine " << shown(engine[i]);
      same_host += ours == engine[i];
      if (ours == engine[i] && ours != expected) ++both_differ_from_data;
    } else {
      ++engine_refuses;
      if (ours == expected) continue;
      if (!ours) {  // both refuse, against the data: newer Unicode tables, as below
        ++both_differ_from_data;
        continue;
      }
      ADD_FAILURE() << GetParam() << " input: " << cases[i].input << ": ours " << shown(ours)
                    << ", data " << shown(expected) << ", engine refuses";
    }
  }
  std::cout << GetParam() << ": " << cases.size() << " hosts; the engine takes "
            << cases.size() - engine_refuses << " and ours names the same host for " << same_host
            << "; it refuses " << engine_refuses << "; " << both_differ_from_data
            << " answers of both differ from the data alike\n";
  g_object_unref(view);
}

INSTANTIATE_TEST_SUITE_P(IdnaData, HostAgreement,
                         testing::Values("toascii.json", "IdnaTestV2.json"));

}  // namespace
