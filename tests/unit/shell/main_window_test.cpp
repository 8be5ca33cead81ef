// The main window as setup_main_window opens it, on the test's display, in a sandbox whose only
// network is loopback (tests/sandbox): the hosted start page cannot load there, which is fine for
// what is checked here. The end-to-end tests load it from a stand-in.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "context/build_app_context.h"
#include "settings.h"
#include "shell/setup_main_window.h"
#include "support.h"
#include "toolkit/app/config_json.h"
#include "toolkit/plugins/opener.h"
#include "toolkit/webview/window_builder.h"

namespace {

class MainWindowTest : public testing::Test {
 protected:
  // Builds the application with the program's context (changed by `adjust`), the opener plugin
  // recording its hand-offs, and setup_main_window as the set-up hook.
  toolkit::AppHandle start(const std::function<void(toolkit::AppContext&)>& adjust = {}) {
    auto context = context::build_app_context(context::embedded_asset_table());
    if (adjust) adjust(context);
    configured_ = toolkit::to_json(context.configuration);
    toolkit::Builder builder;
    builder.plugin(*toolkit::plugins::opener::build(
        [this](std::string url, std::optional<std::string>) -> std::expected<void, std::string> {
          handed_off_.push_back(std::move(url));
          return {};
        }));
    builder.setup(&shell::setup_main_window);
    auto built = builder.build(std::move(context));
    EXPECT_TRUE(built.has_value());
    app_.emplace(std::move(*built));
    return *app_;
  }
  void TearDown() override {
    if (!app_) return;
    if (auto window = toolkit::webview::find_window(*app_, "main")) {
      gtk_widget_destroy(GTK_WIDGET(window->native_window()));
    }
  }

  GtkWindow* window() {
    auto found = toolkit::webview::find_window(*app_, "main");
    EXPECT_TRUE(found.has_value());
    return found ? GTK_WINDOW(found->native_window()) : nullptr;
  }
  WebKitWebView* view() {
    return WEBKIT_WEB_VIEW(toolkit::webview::find_window(*app_, "main")->native_webview());
  }

  const std::string start_url = "https://" + std::string(settings::product_domain) + "/giris";
  std::optional<toolkit::AppHandle> app_;
  nlohmann::ordered_json configured_;
  std::vector<std::string> handed_off_;
};

TEST_F(MainWindowTest, OpensTheSignInPageWithTheEntrysLook) {
  auto app = start();
  EXPECT_EQ(app.app().window_count(), 1u);
  EXPECT_STREQ(gtk_window_get_title(window()), "Vostane");
  int width = 0, height = 0;
  gtk_window_get_size(window(), &width, &height);
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(1280, 800));
  ASSERT_TRUE(support::spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window())); }));
  EXPECT_EQ(support::size_hints(window()).min, std::make_pair(1024, 640));
  EXPECT_FALSE(support::size_hints(window()).max.has_value());
  EXPECT_NE(gtk_window_get_icon(window()), nullptr);
  EXPECT_EQ(webkit_web_view_get_uri(view()), start_url);
  EXPECT_FALSE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view())));
  // The configuration itself is unchanged.
  EXPECT_EQ(toolkit::to_json(app.config()), configured_);
}

TEST_F(MainWindowTest, WorksOnACopyOfTheFirstEntryLabelledMain) {
  auto app = start([](toolkit::AppContext& context) {
    auto& entries = context.configuration.window_entries;
    entries.front().url = {toolkit::WindowUrl::Kind::kApp, "index.html"};
    entries.front().devtools = true;
    auto second = entries.front();
    second.title = "İkinci";
    second.width = 900;
    entries.push_back(second);
  });
  EXPECT_STREQ(gtk_window_get_title(window()), "Vostane");
  EXPECT_EQ(webkit_web_view_get_uri(view()), start_url);
  EXPECT_FALSE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view())));
  EXPECT_EQ(toolkit::to_json(app.config()), configured_);
  EXPECT_EQ(app.config().window_entries.front().url.text, "index.html");
}

TEST_F(MainWindowTest, TheNavigationPolicyIsAttached) {
  start();
  // The start page cannot load here (no network); it is trusted, so the engine's error page
  // follows. Wait for both before navigating on.
  int finished = 0;
  g_signal_connect(view(), "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(data);
                   }),
                   &finished);
  ASSERT_TRUE(support::spin_until([&] { return finished == 2; }));
  const std::string current = webkit_web_view_get_uri(view());

  // Refused without a hand-off: once the load is over, the view is back on its page.
  webkit_web_view_load_uri(view(), "ftp://elsewhere.example/");
  ASSERT_TRUE(support::spin_until([&] {
    return finished == 3 && !webkit_web_view_is_loading(view()) &&
           webkit_web_view_get_uri(view()) == current;
  }));
  webkit_web_view_load_uri(view(), "mailto:a@b.example");
  ASSERT_TRUE(support::spin_until([&] { return handed_off_.size() == 1; }));
  webkit_web_view_load_uri(view(), "https://elsewhere.example/x");
  ASSERT_TRUE(support::spin_until([&] { return handed_off_.size() == 2; }));
  EXPECT_EQ(handed_off_,
            (std::vector<std::string>{"mailto:a@b.example", "https://elsewhere.example/x"}));
  g_signal_handlers_disconnect_by_data(view(), &finished);
}

}  // namespace
