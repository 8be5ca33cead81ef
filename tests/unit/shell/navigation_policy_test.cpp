#include <gtest/gtest.h>

#include "context/build_app_context.h"
#include "settings.h"
#include "shell/handle_navigation.h"
#include "shell/is_trusted_url.h"
#include "shell/setup_main_window.h"
#include "toolkit/app/panic.h"
#include "toolkit/plugins/opener.h"

namespace {

url::Url parsed(std::string_view text) {
  auto result = url::parse(text);
  EXPECT_TRUE(result.has_value()) << text;
  return result ? *result : *url::parse("about:blank");
}

const shell::TrustedHosts kHosts{.product_domain = "vostane.example",
                                 .preview_host = "onizleme.example"};

TEST(IsTrustedUrl, Table) {
  struct Case {
    const char* address;
    bool trusted;
  };
  const Case cases[] = {
      // The start page, and the product domain at any depth.
      {"https://vostane.example/giris", true},
      {"http://vostane.example/", true},
      {"https://a.vostane.example/", true},
      {"https://deep.er.vostane.example:8443/x?y#z", true},
      // The domain text glued to a longer label, or followed by more labels.
      {"https://evilvostane.example/", false},
      {"https://vostane.example.evil.example/", false},
      {"https://vostane.examplex/", false},
      // Preview deployments: sub-domains only.
      {"https://onizleme.example/", false},
      {"https://pr-12.onizleme.example/giris", true},
      {"https://a.b.onizleme.example/", true},
      {"https://xonizleme.example/", false},
      // Loopback: exactly localhost and 127.0.0.1, on any port.
      {"http://localhost:3000/giris", true},
      {"https://localhost/", true},
      {"http://127.0.0.1:1/", true},
      {"https://127.0.0.1:65535/a", true},
      {"http://2130706433/", true},  // 127.0.0.1 in another numeric form
      {"http://0x7f.1/", true},
      {"http://127.0.0.2/", false},
      {"http://[::1]/", false},
      {"http://[::ffff:127.0.0.1]/", false},
      {"http://sub.localhost/", false},
      {"http://localhost.evil.example/", false},
      {"http://127.0.0.1.nip.example/", false},
      // Only http and https; the scheme is checked first.
      {"ftp://vostane.example/", false},
      {"ws://vostane.example/", false},
      {"file:///etc/passwd", false},
      {"mailto:someone@vostane.example", false},
      {"javascript:alert(1)", false},
      {"data:text/html,hi", false},
      {"blob:https://vostane.example/1234", false},
      // The parser lower-cases scheme and host.
      {"HTTPS://VOSTANE.EXAMPLE/giris", true},
      {"HtTp://Sub.Vostane.Example/", true},
      // User info plays no part; the host after it decides.
      {"https://vostane.example@evil.example/", false},
      {"https://evil.example@vostane.example/", true},
      {"https://user:pass@vostane.example/", true},
      {"https://vostane.example:pw@evil.example/", false},
      // A trailing dot is another host.
      {"https://vostane.example./", false},
      {"https://a.vostane.example./", false},
      // Percent-encoded hosts are decoded before the comparison.
      {"https://vostane%2Eexample/", true},
      {"https://evil%2Evostane.example/", true},
      {"https://vostane.example%2Eevil.example/", false},
      {"https://%76ostane.example/", true},
      // International names: mapped (full-width letters and dots), or punycode.
      {"https://ＶＯＳＴＡＮＥ.example/", true},
      {"https://vostane。example/", true},
      {"https://vöstane.example/", false},
      {"https://xn--vstane-jua.example/", false},
      // Backslashes separate the path in special URLs.
      {"https://evil.example\\@vostane.example/", false},
      {"https:\\\\vostane.example\\giris", true},
      {"http://vostane.example\\.evil.example/", true},
      {"https://evil.example\\.vostane.example/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::is_trusted_url(parsed(c.address), std::nullopt, kHosts), c.trusted)
        << c.address;
  }
}

TEST(IsTrustedUrl, TheStartHostIsComparedWithoutRegardToAsciiCase) {
  const auto address = parsed("https://start.other.example/giris");
  EXPECT_FALSE(shell::is_trusted_url(address, std::nullopt, kHosts));
  EXPECT_TRUE(shell::is_trusted_url(address, "start.other.example", kHosts));
  EXPECT_TRUE(shell::is_trusted_url(address, "START.Other.EXAMPLE", kHosts));
  EXPECT_FALSE(shell::is_trusted_url(address, "start.other.example.", kHosts));
  EXPECT_FALSE(shell::is_trusted_url(address, "other.example", kHosts));
  EXPECT_FALSE(shell::is_trusted_url(address, "", kHosts));
  // Other bytes compare exactly.
  EXPECT_FALSE(
      shell::is_trusted_url(parsed("https://xn--strt-loa.example/"), "stärt.example", kHosts));
  // The scheme test comes first.
  EXPECT_FALSE(
      shell::is_trusted_url(parsed("ftp://start.other.example/"), "start.other.example", kHosts));
}

TEST(IsTrustedUrl, UsesTheBuildSettings) {
  const std::string product(settings::product_domain), preview(settings::preview_host);
  EXPECT_TRUE(shell::is_trusted_url(parsed("https://" + product + "/giris"), std::nullopt));
  EXPECT_TRUE(shell::is_trusted_url(parsed("https://x." + preview + "/"), std::nullopt));
  EXPECT_FALSE(shell::is_trusted_url(parsed("https://" + preview + "/"), std::nullopt));
}

// An application whose opener records what it is handed.
struct Recording {
  std::vector<std::string> handed_off;
  toolkit::AppHandle app{
      std::make_shared<toolkit::App>(context::build_app_context(context::embedded_asset_table()),
                                     nullptr, std::vector<toolkit::Plugin>{})};
  Recording() {
    app.manage(toolkit::plugins::opener::Opener{
        [this](std::string url, std::optional<std::string>) -> std::expected<void, std::string> {
          handed_off.push_back(std::move(url));
          return std::unexpected("the system cannot open it");  // ignored either way
        }});
  }
};

TEST(HandleNavigation, TrustedStaysUntrustedIsHandedOffWhenItsSchemeIsSafe) {
  const std::string product(settings::product_domain);
  struct Case {
    std::string address;
    bool allow;
    std::optional<std::string> handed_off;
  };
  const Case cases[] = {
      {"https://" + product + "/giris", true, std::nullopt},
      {"https://start.other.example/", true, std::nullopt},  // the start host
      {"http://localhost:3000/giris", true, std::nullopt},
      {"https://elsewhere.example/a?b#c", false, "https://elsewhere.example/a?b#c"},
      {"HTTP://ELSEWHERE.EXAMPLE", false, "http://elsewhere.example/"},
      {"mailto:someone@example.com", false, "mailto:someone@example.com"},
      {"tel:+905551112233", false, "tel:+905551112233"},
      {"ftp://" + product + "/", false, std::nullopt},
      {"file:///etc/passwd", false, std::nullopt},
      {"data:text/html,<b>hi</b>", false, std::nullopt},
      {"javascript:alert(1)", false, std::nullopt},
      {"ms-msdt:/id PCWDiagnostic", false, std::nullopt},
      {"smb://server/share", false, std::nullopt},
      {"about:blank", false, std::nullopt},
  };
  for (const auto& c : cases) {
    Recording recording;
    const std::optional<std::string> start_host = "START.other.example";
    EXPECT_EQ(shell::handle_navigation(recording.app, start_host, parsed(c.address)), c.allow)
        << c.address;
    EXPECT_EQ(recording.handed_off,
              c.handed_off ? std::vector<std::string>{*c.handed_off} : std::vector<std::string>{})
        << c.address;
  }
}

TEST(HandleNavigation, WithoutTheOpenerAnUntrustedAddressPanics) {
  toolkit::AppHandle app(
      std::make_shared<toolkit::App>(context::build_app_context(context::embedded_asset_table()),
                                     nullptr, std::vector<toolkit::Plugin>{}));
  const std::string product(settings::product_domain);
  EXPECT_TRUE(shell::handle_navigation(app, std::nullopt, parsed("https://" + product + "/")));
  try {
    shell::handle_navigation(app, std::nullopt, parsed("https://elsewhere.example/"));
    FAIL() << "no panic";
  } catch (const toolkit::Panic& panic) {
    EXPECT_STREQ(panic.what(),
                 "state() called before manage() for given type: the state "
                 "`toolkit::plugins::opener::Opener` was requested before it was registered");
  }
}

TEST(SetupMainWindow, PanicsOnAStartAddressThatDoesNotParse) {
  Recording recording;
  try {
    (void)shell::setup_main_window_on(recording.app, "https://vostane example/giris");
    FAIL() << "no panic";
  } catch (const toolkit::Panic& panic) {
    EXPECT_STREQ(panic.what(),
                 "Geçersiz masaüstü uygulama URL'si `https://vostane example/giris`: invalid "
                 "domain character");
  }
  EXPECT_EQ(recording.app.app().window_count(), 0u);
}

TEST(SetupMainWindow, PanicsWithoutAnEntryLabelledMain) {
  auto context = context::build_app_context(context::embedded_asset_table());
  for (auto& entry : context.configuration.window_entries) entry.label = "Main";
  toolkit::AppHandle app(
      std::make_shared<toolkit::App>(std::move(context), nullptr, std::vector<toolkit::Plugin>{}));
  try {
    (void)shell::setup_main_window(app);
    FAIL() << "no panic";
  } catch (const toolkit::Panic& panic) {
    EXPECT_STREQ(panic.what(), "main window config missing");
  }
  EXPECT_EQ(app.app().window_count(), 0u);
}

}  // namespace
