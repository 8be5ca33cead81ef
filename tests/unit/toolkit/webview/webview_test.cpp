// Real windows and web views on the test's display (tests/with-display). Pages come from the
// asset scheme; nothing leaves the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "support.h"
#include "toolkit/app/main_loop.h"
#include "toolkit/app/panic.h"
#include "toolkit/webview/window_builder.h"

namespace {

using nlohmann::json;
using toolkit::webview::Window;
using toolkit::webview::WindowBuilder;

const std::map<std::string, std::string> kPages = {
    {"/index.html",
     "<!doctype html><html><head><title>index</title></head><body style='margin:0'>"
     "<a id='blank' href='app://localhost/page2.html' target='_blank' "
     "style='display:block;width:200px;height:40px'>blank</a>"
     "<button id='open' style='display:block;width:200px;height:40px' "
     "onclick='window.opened = window.open(\"app://localhost/page2.html\")'>open</button>"
     "<iframe id='f' name='named' src='app://localhost/frame.html'></iframe>"
     "</body></html>"},
    {"/frame.html", "<!doctype html><html><body>frame</body></html>"},
    {"/page2.html", "<!doctype html><html><body>page2</body></html>"},
    {"/data.json", "{\"ok\":true}"},
};

toolkit::WindowEntry entry(std::string label = "main") {
  toolkit::WindowEntry e;
  e.label = std::move(label);
  e.create = false;
  e.title = "Eins";
  e.width = 640;
  e.height = 480;
  return e;
}

WebKitWebView* view_of(const Window& window) {
  return WEBKIT_WEB_VIEW(window.native_webview());
}

class WebviewTest : public testing::Test {
 protected:
  void SetUp() override {
    toolkit::Builder builder;
    builder.plugin(support::probe_plugin(probe_calls_));
    auto built = builder.build(
        support::context_with(kPages, support::local_grants(support::kProbeCommands)));
    ASSERT_TRUE(built.has_value()) << built.error();
    app_.emplace(std::move(*built));
  }
  void TearDown() override {
    // Windows hold the application handle: close them so that the application is released.
    for (const char* label : {"main", "second", "factory"}) {
      if (auto window = toolkit::webview::find_window(*app_, label)) {
        gtk_widget_destroy(GTK_WIDGET(window->native_window()));
      }
    }
    support::spin_until([] { return false; }, std::chrono::milliseconds(20));
  }

  Window build(toolkit::WindowEntry e, toolkit::webview::NavigationHandler handler = nullptr) {
    auto builder = WindowBuilder::from_entry(*app_, std::move(e));
    EXPECT_TRUE(builder.has_value()) << builder.error();
    if (handler) builder->navigation_handler(std::move(handler));
    auto window = std::move(*builder).build();
    EXPECT_TRUE(window.has_value()) << window.error();
    EXPECT_TRUE(support::wait_loaded(view_of(*window)));
    return *window;
  }

  std::vector<support::ProbeCall> probe_calls_;
  std::optional<toolkit::AppHandle> app_;
};

TEST_F(WebviewTest, TheWindowFollowsItsEntry) {
  auto e = entry();
  e.min_width = 320;
  e.min_height = 240;
  e.max_width = 1000;
  auto window = build(e);
  auto* gtk = GTK_WINDOW(window.native_window());
  EXPECT_STREQ(gtk_window_get_title(gtk), "Eins");
  int width = 0, height = 0;
  gtk_window_get_size(gtk, &width, &height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  const auto hints = support::size_hints(gtk);
  ASSERT_TRUE(hints.min.has_value());
  EXPECT_EQ(*hints.min, std::make_pair(320, 240));
  ASSERT_TRUE(hints.max.has_value());
  EXPECT_EQ(*hints.max, std::make_pair(1000, SHRT_MAX));  // no maximum height
  EXPECT_TRUE(gtk_window_get_resizable(gtk));
  EXPECT_TRUE(gtk_window_get_decorated(gtk));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(gtk)));
  EXPECT_STREQ(webkit_web_view_get_uri(view_of(window)), "app://localhost/index.html");

  // The default window icon, pixel for pixel.
  GdkPixbuf* icon = gtk_window_get_icon(gtk);
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(gdk_pixbuf_get_width(icon), 2);
  ASSERT_EQ(gdk_pixbuf_get_height(icon), 2);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(icon));
  const auto* pixels = gdk_pixbuf_read_pixels(icon);
  const int stride = gdk_pixbuf_get_rowstride(icon);
  const auto& expected = support::test_icon_pixels();
  for (int row = 0; row < 2; ++row) {
    EXPECT_TRUE(
        std::equal(pixels + row * stride, pixels + row * stride + 8, expected.begin() + row * 8))
        << "row " << row;
  }
}

TEST_F(WebviewTest, FlagsThatGtkHonours) {
  auto e = entry();
  e.resizable = false;
  e.decorations = false;
  e.visible = false;
  e.skip_taskbar = true;
  e.focusable = false;
  e.closable = false;
  auto window = build(e);
  auto* gtk = GTK_WINDOW(window.native_window());
  EXPECT_FALSE(gtk_window_get_resizable(gtk));
  EXPECT_FALSE(gtk_window_get_decorated(gtk));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(gtk)));
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(gtk));
  EXPECT_FALSE(gtk_window_get_accept_focus(gtk));
  EXPECT_FALSE(gtk_window_get_deletable(gtk));
  // A window that may not be closed refuses a close request.
  window.close();
  support::spin_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(window.alive());
  EXPECT_TRUE(app_->app().has_window("main"));
}

TEST_F(WebviewTest, TheApplicationOwnsItsWindowsAndEndsWithTheLast) {
  auto first = build(entry("main"));
  auto second = build(entry("second"));
  EXPECT_EQ(app_->app().window_count(), 2u);
  ASSERT_TRUE(toolkit::webview::find_window(*app_, "second").has_value());

  second.close();
  ASSERT_TRUE(support::spin_until([&] { return !second.alive(); }));
  EXPECT_FALSE(app_->app().has_window("second"));
  EXPECT_FALSE(toolkit::webview::find_window(*app_, "second").has_value());
  EXPECT_FALSE(app_->app().exit_requested());

  first.close();
  ASSERT_TRUE(support::spin_until([&] { return !first.alive(); }));
  EXPECT_EQ(app_->app().window_count(), 0u);
  EXPECT_TRUE(app_->app().exit_requested());
  EXPECT_EQ(app_->app().exit_code(), 0);
  first.close();  // a closed window's handle does nothing
  EXPECT_EQ(first.native_window(), nullptr);
}

TEST_F(WebviewTest, EntriesThatCannotBecomeWindows) {
  auto empty = entry("");
  EXPECT_EQ(WindowBuilder::from_entry(*app_, empty).error(), "a window label must not be empty");
  auto bad = entry();
  bad.url = {toolkit::WindowUrl::Kind::kExternal, "https://exa mple/"};
  EXPECT_EQ(WindowBuilder::from_entry(*app_, bad).error(),
            "invalid window url `https://exa mple/`: invalid domain character");
  build(entry());
  EXPECT_EQ(WindowBuilder::from_entry(*app_, entry()).error(),
            "a window with the label `main` already exists");
}

TEST_F(WebviewTest, EntriesWithCreateSetAreBuiltByTheApplication) {
  auto context = support::context_with(kPages);
  auto e = entry("factory");
  e.create = true;
  context.configuration.window_entries.push_back(e);
  auto built = toolkit::Builder().build(std::move(context));
  ASSERT_TRUE(built.has_value()) << built.error();
  auto window = toolkit::webview::find_window(*built, "factory");
  ASSERT_TRUE(window.has_value());
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window->native_window())), "Eins");
  gtk_widget_destroy(GTK_WIDGET(window->native_window()));
}

TEST_F(WebviewTest, DeveloperToolsSwitch) {
  struct Case {
    std::optional<bool> builder;
    std::optional<bool> entry;
    bool expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, toolkit::webview::default_devtools()},
      {std::nullopt, true, true},
      {std::nullopt, false, false},
      {false, true, false},
      {true, false, true},
  };
  for (const auto& c : cases) {
    auto e = entry();
    e.devtools = c.entry;
    auto builder = WindowBuilder::from_entry(*app_, e);
    ASSERT_TRUE(builder.has_value());
    if (c.builder) builder->devtools(*c.builder);
    auto window = std::move(*builder).build();
    ASSERT_TRUE(window.has_value());
    auto* view = view_of(*window);
    EXPECT_EQ(bool(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view))),
              c.expected);
    // With the tools off, asking for the inspector shows nothing.
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    webkit_web_inspector_show(inspector);
    const bool shown =
        support::spin_until([&] { return webkit_web_inspector_get_web_view(inspector) != nullptr; },
                            std::chrono::milliseconds(c.expected ? 20000 : 1000));
    EXPECT_EQ(shown, c.expected);
    if (shown) webkit_web_inspector_close(inspector);
    gtk_widget_destroy(GTK_WIDGET(window->native_window()));
    support::spin_until([&] { return !window->alive(); });
  }
}

TEST_F(WebviewTest, TheAssetSchemeServesTheAssets) {
  auto window = build(entry());
  auto result = support::run_js(view_of(window), R"JS(
    const found = await fetch('/data.json');
    const missing = await fetch('/missing.txt');
    return {status: found.status, type: found.headers.get('content-type'), body: await found.json(),
            missingStatus: missing.status, secure: window.isSecureContext, href: location.href};
  )JS");
  EXPECT_EQ(result, json({{"status", 200},
                          {"type", "application/json; charset=utf-8"},
                          {"body", {{"ok", true}}},
                          {"missingStatus", 404},
                          {"secure", true},
                          {"href", "app://localhost/index.html"}}));
}

// Records what the navigation handler is asked; refuses addresses containing "refuse".
struct Asked {
  std::vector<std::string> addresses;
  toolkit::webview::NavigationHandler handler() {
    return [this](const url::Url& target) {
      addresses.emplace_back(target.href());
      return target.href().find("refuse") == std::string_view::npos;
    };
  }
};

TEST_F(WebviewTest, OnlyMainFrameNavigationsAreAsked) {
  Asked asked;
  auto window = build(entry(), asked.handler());
  auto* view = view_of(window);
  EXPECT_EQ(asked.addresses, std::vector<std::string>{"app://localhost/index.html"});
  support::run_js(view, "window.marker = 42; return null;");

  // A sub-frame's own navigations, started by the parent and by the frame itself.
  auto frame_loads = [&](const std::string& start) {
    return support::run_js(view, R"JS(
      const frame = document.getElementById('f');
      const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, {once: true}));
      )JS" + start + R"JS(
      await loaded;
      return frame.contentWindow.location.href;
    )JS");
  };
  EXPECT_EQ(frame_loads("frame.src = 'app://localhost/frame.html?refuse-parent';"),
            "app://localhost/frame.html?refuse-parent");
  EXPECT_EQ(frame_loads("frame.contentWindow.eval(\"location.href = "
                        "'app://localhost/frame.html?refuse-self'\");"),
            "app://localhost/frame.html?refuse-self");
  EXPECT_EQ(asked.addresses.size(), 1u);

  // A sub-frame that navigates the top-level document: asked, refused, the page stays.
  support::run_js(view, R"JS(
    frames[0].eval("top.location.href = 'app://localhost/page2.html?refuse-top'");
    return null;)JS");
  ASSERT_TRUE(support::spin_until([&] { return asked.addresses.size() == 2; }));
  EXPECT_EQ(asked.addresses[1], "app://localhost/page2.html?refuse-top");
  EXPECT_EQ(support::run_js(view, "return [location.href, window.marker];"),
            json({"app://localhost/index.html", 42}));

  // An address no engine handler shows: asked when the load fails, and no error page appears.
  support::run_js(view, "location.href = 'mailto:refuse@example.invalid'; return null;");
  ASSERT_TRUE(support::spin_until([&] { return asked.addresses.size() == 3; }));
  EXPECT_EQ(asked.addresses[2], "mailto:refuse@example.invalid");
  EXPECT_EQ(support::run_js(view, "return [location.href, window.marker];"),
            json({"app://localhost/index.html", 42}));

  // The main frame itself, allowed.
  support::run_js(view, "location.href = 'app://localhost/page2.html'; return null;");
  ASSERT_TRUE(support::spin_until([&] {
    return std::string_view(webkit_web_view_get_uri(view)) == "app://localhost/page2.html" &&
           !webkit_web_view_is_loading(view);
  }));
  EXPECT_EQ(asked.addresses.back(), "app://localhost/page2.html");
}

TEST_F(WebviewTest, AttachingAHandlerReplacesTheOldOne) {
  Asked first, second;
  auto builder = WindowBuilder::from_entry(*app_, entry());
  ASSERT_TRUE(builder.has_value());
  builder->navigation_handler(first.handler()).navigation_handler(second.handler());
  auto window = std::move(*builder).build();
  ASSERT_TRUE(window.has_value());
  support::wait_loaded(view_of(*window));
  EXPECT_TRUE(first.addresses.empty());
  EXPECT_EQ(second.addresses, std::vector<std::string>{"app://localhost/index.html"});
}

void click(WebKitWebView* view, const char* element_id) {
  support::click_element(view, std::string("document.getElementById('") + element_id + "')");
}

TEST_F(WebviewTest, NoNavigationOpensASecondWindow) {
  Asked asked;
  auto window = build(entry(), asked.handler());
  auto* view = view_of(window);
  ASSERT_TRUE(support::spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(view)); }));
  const int before = support::visible_toplevels();
  support::run_js(
      view,
      "window.clicks = 0; document.addEventListener('click', () => ++window.clicks); return null;");

  click(view, "blank");  // a link with target=_blank
  click(view, "open");   // window.open from a click
  ASSERT_TRUE(support::spin_until(
      [&] { return support::run_js(view, "return window.clicks;") == json(2); }));
  support::spin_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(support::run_js(view, "return [window.opened, location.href];"),
            json({nullptr, "app://localhost/index.html"}));
  EXPECT_EQ(support::visible_toplevels(), before);
  EXPECT_EQ(asked.addresses.size(), 1u);  // a new window is not a navigation of this one
}

TEST_F(WebviewTest, TheBridgeReachesNativeCodeAndAnswersTheFrameThatAsked) {
  auto window = build(entry());
  auto* view = view_of(window);
  EXPECT_EQ(
      support::run_js(view, "return await window.__toolkit.invoke('plugin:probe|echo', {a: 1});"),
      json({{"a", 1}}));
  EXPECT_EQ(support::run_js(view, R"JS(
    try { await window.__toolkit.invoke('plugin:probe|fail'); return 'resolved'; }
    catch (e) { return String(e); })JS"),
            json("refused by the test"));
  EXPECT_EQ(support::run_js(view, "return await window.__toolkit.invoke('plugin:probe|later');"),
            json("from another thread"));
  EXPECT_EQ(
      support::run_js(
          view, "return await frames[0].__toolkit.invoke('plugin:probe|echo', {from: 'frame'});"),
      json({{"from", "frame"}}));
  // The access check sees the calling window: a command nobody granted is refused.
  EXPECT_EQ(support::run_js(view, R"JS(
    try { await window.__toolkit.invoke('plugin:probe|secret'); return 'resolved'; }
    catch (e) { return String(e); })JS"),
            json("Command plugin:probe|secret not allowed by ACL"));
  // Page code cannot reach the message handler itself.
  EXPECT_EQ(support::run_js(view,
                            "return typeof (window.webkit && window.webkit.messageHandlers && "
                            "window.webkit.messageHandlers.toolkitInvoke);"),
            json("undefined"));

  const auto& calls = probe_calls_;
  ASSERT_EQ(calls.size(), 4u);
  for (const auto& call : calls) {
    EXPECT_EQ(call.window_label, "main");
    EXPECT_EQ(call.webview_label, "main");
  }
  EXPECT_EQ(calls[0].url, "app://localhost/index.html");
  EXPECT_EQ(calls[0].command, "plugin:probe|echo");
  EXPECT_EQ(calls[3].url, "app://localhost/frame.html");  // the frame's own address
}

TEST_F(WebviewTest, PageScriptsRunInEveryFrame) {
  auto context = support::context_with(kPages);
  context.configuration.freeze_prototype = true;
  context.page_scripts = std::vector<std::string>{"window.fromContext = 'context';"};
  toolkit::Builder builder;
  builder.plugin(*toolkit::PluginBuilder("marker")
                      .page_script("window.fromPlugin = typeof window.__toolkit.invoke;")
                      .build());
  auto built = builder.build(std::move(context));
  ASSERT_TRUE(built.has_value());
  auto window = std::move(*WindowBuilder::from_entry(*built, entry())).build();
  ASSERT_TRUE(window.has_value());
  auto* view = view_of(*window);
  support::wait_loaded(view);
  EXPECT_EQ(support::run_js(view, R"JS(
    const f = frames[0];
    return [window.fromPlugin, window.fromContext, Object.isFrozen(Object.prototype),
            f.fromPlugin, f.fromContext];)JS"),
            json({"function", "context", true, "function", "context"}));
  gtk_widget_destroy(GTK_WIDGET(window->native_window()));
}

TEST_F(WebviewTest, APanicInTheHandlerStopsTheLoopAndIsRethrown) {
  auto builder = WindowBuilder::from_entry(*app_, entry());
  builder->navigation_handler([](const url::Url&) -> bool { toolkit::panic("handler broke"); });
  auto window = std::move(*builder).build();
  ASSERT_TRUE(window.has_value());
  support::wait_loaded(view_of(*window));
  try {
    toolkit::rethrow_deferred();
    FAIL() << "nothing deferred";
  } catch (const toolkit::Panic& panic) {
    EXPECT_STREQ(panic.what(), "handler broke");
  }
}

}  // namespace
