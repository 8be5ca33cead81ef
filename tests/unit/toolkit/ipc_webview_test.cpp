// The bridge in a real web view (tests/with-display), with pages from the asset scheme and from a
// loopback HTTP server (tests/sandbox: nothing reaches beyond loopback). The access check uses the
// address of the frame that calls, never the top page's.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include "support.h"
#include "toolkit/webview/window_builder.h"

namespace {

using nlohmann::json;

// A loopback HTTP server in the test's main loop, serving fixed pages; "@TRUSTED@" and
// "@UNTRUSTED@" in a page stand for the server's two origins (127.0.0.1 and localhost).
class PageServer {
 public:
  // Port 0 lets the system pick a free port, which is read back from the server's first URI. If
  // listening fails, the test is marked failed and port_ stays 0.
  explicit PageServer(std::map<std::string, std::string> pages)
      : pages_(std::move(pages)), server_(soup_server_new(nullptr, nullptr)) {
    soup_server_add_handler(server_, nullptr, &PageServer::serve, this, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      ADD_FAILURE() << "cannot listen on loopback: " << error->message;
      g_error_free(error);
      return;
    }
    // The list holds GUri references, and each one is released with g_uri_unref as the list is
    // freed.
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~PageServer() { g_object_unref(server_); }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  std::string origin(std::string_view host) const {
    return "http://" + std::string(host) + ":" + std::to_string(port_);
  }

 private:
  // Registered as the default handler, since the path passed to soup_server_add_handler is
  // nullptr. data is the PageServer given at registration.
  static void serve(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                    gpointer data) {
    auto& self = *static_cast<PageServer*>(data);
    // The lookup is exact on the request path, and unknown paths answer 404.
    auto page = self.pages_.find(path);
    if (page == self.pages_.end()) {
      soup_server_message_set_status(message, 404, nullptr);
      return;
    }
    // A copy, so the stored page keeps its tokens for later requests.
    std::string text = page->second;
    for (const auto& [token, origin] : {std::pair{"@TRUSTED@", self.origin("127.0.0.1")},
                                        std::pair{"@UNTRUSTED@", self.origin("localhost")}}) {
      // The search restarts from the beginning after each replacement. It ends because neither
      // origin text contains a token.
      for (auto at = text.find(token); at != std::string::npos; at = text.find(token)) {
        text.replace(at, std::string_view(token).size(), origin);
      }
    }
    soup_server_message_set_status(message, 200, nullptr);
    // SOUP_MEMORY_COPY makes libsoup copy the body, which is needed because text is a local that
    // ends when serve returns.
    soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY,
                                     text.data(), text.size());
  }

  std::map<std::string, std::string> pages_;
  SoupServer* server_;
  int port_ = 0;
};

// A page that calls plugin:probe|echo from each of its frames as it loads, and gathers every
// frame's outcome (its own address and its result) in window.outcomes.
constexpr const char* kCaller = R"(<!doctype html><html><body><script>
  window.report = (outcome) => (window.top === window ? window : window.top).postMessage(outcome, '*');
  window.outcomes = [];
  window.addEventListener('message', (e) => window.outcomes.push(e.data));
  window.__toolkit.invoke('plugin:probe|echo', {from: location.href}).then(
    (value) => report({url: location.href, ok: true, value}),
    (error) => report({url: location.href, ok: false, error: String(error)}));
</script>FRAMES</body></html>)";

// Replaces the six-character FRAMES placeholder. With the default empty string, the page has no
// frames.
std::string caller_page(const std::string& frames = "") {
  std::string page = kCaller;
  page.replace(page.find("FRAMES"), 6, frames);
  return page;
}

class BridgeInAWebView : public testing::Test {
 protected:
  void SetUp() override {
    // Two origins on loopback: 127.0.0.1 is granted, localhost is not.
    trusted_ = server_.origin("127.0.0.1");
    untrusted_ = server_.origin("localhost");
    toolkit::acl::AppCapability capability;
    // Each grant covers only the window labelled main, the label open() gives the window.
    auto grant = [](toolkit::acl::Origin origin) {
      toolkit::acl::CommandGrant grant{.origin = std::move(origin)};
      grant.window_patterns.push_back(*url::Glob::compile("main"));
      return grant;
    };
    // echo is granted to local pages and to the trusted origin, while fail and reject go to the
    // trusted origin alone. So a trusted page's fail call reaches the plugin, but a local page's
    // is refused by the ACL.
    capability.command_grants["plugin:probe|echo"] = {
        grant(toolkit::acl::LocalOrigin{}),
        grant(*toolkit::acl::RemoteOrigin::compile(trusted_ + "/*"))};
    capability.command_grants["plugin:probe|fail"] = {
        grant(*toolkit::acl::RemoteOrigin::compile(trusted_ + "/*"))};
    capability.command_grants["plugin:probe|reject"] = {
        grant(*toolkit::acl::RemoteOrigin::compile(trusted_ + "/*"))};
    capability.check_app_commands = true;

    toolkit::Builder builder;
    // The probe plugin appends each call it runs to calls_. The tests count those entries to see
    // which frames got past the ACL.
    builder.plugin(support::probe_plugin(calls_));
    // The asset scheme serves /index.html: a caller page holding one frame from the trusted
    // origin.
    auto built = builder.build(support::context_with(
        {{"/index.html", caller_page("<iframe src='" + trusted_ + "/frame.html'></iframe>")}},
        std::move(capability)));
    ASSERT_TRUE(built.has_value()) << built.error();
    app_.emplace(std::move(*built));
  }

  // Destroys the window if the app was built. It then spins the loop for about 20 ms with a
  // predicate that never holds, so pending destruction events run before the next test.
  void TearDown() override {
    if (app_) {
      if (auto window = toolkit::webview::find_window(*app_, "main")) {
        gtk_widget_destroy(GTK_WIDGET(window->native_window()));
      }
    }
    support::spin_until([] { return false; }, std::chrono::milliseconds(20));
  }

  // Opens window `main` on `address` and waits until `frames` frames have reported.
  json open(const std::string& address, std::size_t frames) {
    toolkit::WindowEntry entry;
    entry.label = "main";
    entry.create = false;
    // The address is parsed and dereferenced, so it must parse even when it is replaced on the
    // next line.
    entry.url = toolkit::WindowUrl::external(*url::parse(address));
    if (address.starts_with("app://")) entry.url = toolkit::WindowUrl{};
    auto builder = toolkit::webview::WindowBuilder::from_entry(*app_, entry);
    EXPECT_TRUE(builder.has_value()) << builder.error();
    auto window = std::move(*builder).build();
    EXPECT_TRUE(window.has_value()) << window.error();
    view_ = WEBKIT_WEB_VIEW(window->native_webview());
    EXPECT_TRUE(support::wait_loaded(view_));
    json outcomes;
    // Polls the top page's outcomes until at least frames entries have arrived. Extra reports do
    // not keep it waiting.
    support::spin_until([&] {
      outcomes = support::run_js(view_, "return window.outcomes;");
      return outcomes.is_array() && outcomes.size() >= frames;
    });
    // By the frame's own address, whatever order they answered in.
    json by_url = json::object();
    // Keyed by each frame's own address. Two frames with the same address would keep only the
    // later outcome.
    for (const auto& outcome : outcomes) by_url[outcome.at("url").get<std::string>()] = outcome;
    return by_url;
  }

  // with-frames.html holds one frame on the untrusted origin and one on the trusted origin.
  // quiet.html has no caller script and serves as a blank frame.
  PageServer server_{{
      {"/top.html", caller_page()},
      {"/frame.html", caller_page()},
      {"/with-frames.html", caller_page("<iframe src='@UNTRUSTED@/frame.html'></iframe>"
                                        "<iframe src='@TRUSTED@/frame.html'></iframe>")},
      {"/quiet.html", "<!doctype html><html><body></body></html>"},
  }};
  std::string trusted_, untrusted_;
  std::vector<support::ProbeCall> calls_;
  std::optional<toolkit::AppHandle> app_;
  WebKitWebView* view_ = nullptr;
};

// Echo answers with the arguments the page sent, and those are {from: its own address}.
json ok(const std::string& url) {
  return {{"url", url}, {"ok", true}, {"value", {{"from", url}}}};
}
// The text the bridge rejects with when the ACL denies a command.
json refused(const std::string& url, const char* command = "plugin:probe|echo") {
  return {{"url", url},
          {"ok", false},
          {"error", std::string("Command ") + command + " not allowed by ACL"}};
}

TEST_F(BridgeInAWebView, ATrustedPagesCallResolves) {
  const std::string top = trusted_ + "/top.html";
  EXPECT_EQ(open(top, 1), (json{{top, ok(top)}}));
  // The plugin saw the page's own address; another command granted to the origin runs as well.
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].url, top);
  EXPECT_EQ(calls_[0].window_label, "main");
  // fail passes the ACL here, so the error is the plugin's own rejection and not the ACL text.
  EXPECT_EQ(support::run_js(view_, R"JS(
    try { await window.__toolkit.invoke('plugin:probe|fail'); return 'resolved'; }
    catch (e) { return String(e); })JS"),
            json("refused by the test"));
}

// Three outcomes: the top page, the frame on the untrusted origin and the frame on the trusted
// origin.
TEST_F(BridgeInAWebView, ACrossOriginFrameIsRefusedThoughTheTopPageIsTrusted) {
  const std::string top = trusted_ + "/with-frames.html";
  const std::string foreign = untrusted_ + "/frame.html";
  const std::string own = trusted_ + "/frame.html";
  EXPECT_EQ(open(top, 3), (json{{top, ok(top)}, {foreign, refused(foreign)}, {own, ok(own)}}));
  // The refused frame never reached the plugin.
  for (const auto& call : calls_) EXPECT_NE(call.url, foreign);
  // Exactly two calls ran: the top page and the trusted frame.
  EXPECT_EQ(calls_.size(), 2u);
}

TEST_F(BridgeInAWebView, AFrameIsJudgedByItsOwnAddressNotTheTopPages) {
  // The same page, now on the origin that is not granted: its trusted frame may still call.
  const std::string top = untrusted_ + "/with-frames.html";
  const std::string foreign = untrusted_ + "/frame.html";
  const std::string own = trusted_ + "/frame.html";
  // The top page's own call is refused as well, because its origin is not granted.
  EXPECT_EQ(open(top, 3), (json{{top, refused(top)}, {foreign, refused(foreign)}, {own, ok(own)}}));
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].url, own);
}

TEST_F(BridgeInAWebView, APageFromTheAssetSchemeIsLocal) {
  const std::string index = "app://localhost/index.html";
  const std::string frame = trusted_ + "/frame.html";
  // The asset page matches the LocalOrigin grant, and its frame from the trusted origin matches
  // the remote grant.
  EXPECT_EQ(open(index, 2), (json{{index, ok(index)}, {frame, ok(frame)}}));
  // A command granted to the remote origin alone is refused to the local page.
  EXPECT_EQ(support::run_js(view_, R"JS(
    try { await window.__toolkit.invoke('plugin:probe|fail'); return 'resolved'; }
    catch (e) { return String(e); })JS"),
            json("Command plugin:probe|fail not allowed by ACL"));
}

TEST_F(BridgeInAWebView, ARejectionTextArrivesWhole) {
  const std::string top = trusted_ + "/top.html";
  open(top, 1);
  // The explicit lengths keep the embedded NUL bytes, which a plain const char* would cut at the
  // first one. The texts also include non-ASCII and control bytes.
  const std::string texts[] = {std::string("Zarf\0etiket", 11), std::string("\0", 1),
                               "Yazıcı açılamadı: Zarf", std::string("a\0\0b\x01", 5)};
  for (const auto& text : texts) {
    // json(text).dump() gives a quoted literal for the script. The catch returns the error as it
    // is, so the rejection value must be this exact string and not a wrapped error.
    const json outcome =
        support::run_js(view_, R"JS(
      try { await window.__toolkit.invoke('plugin:probe|reject', {text: )JS" +
                                   json(text).dump() + R"JS(}); return 'resolved'; }
      catch (e) { return {error: e}; })JS");
    EXPECT_EQ(outcome, (json{{"error", text}})) << json(text).dump();
  }
}

// A page may change any built-in of its own world before it calls: every call that invoke()
// accepts still settles, with the native side's answer. Each case runs in a fresh frame of the
// trusted origin, changed by the script first.
TEST_F(BridgeInAWebView, EveryAcceptedCallSettlesWhateverThePageChanged) {
  struct Case {
    const char* name;
    const char* tamper;  // run in the frame before the call
    const char* args;    // the call's arguments, a JavaScript expression
    const char* outcome;
  };
  // When toJSON gives undefined the arguments cannot be serialized, and invoke rejects with a
  // TypeError. When toJSON gives 5, the args arrive as a number and the native side's
  // decode_message reason comes back. In both cases the frame still gets an answer.
  const Case cases[] = {
      {"nothing", "", "{n: 1}", "resolved 1"},
      {"Object.prototype.toJSON gives nothing", "Object.prototype.toJSON = () => undefined;",
       "{n: 1}", "TypeError: invoke: the arguments cannot be sent as JSON"},
      {"Object.prototype.toJSON gives a number", "Object.prototype.toJSON = () => 5;", "{n: 1}",
       "invalid IPC message: `args` must be an object"},
      {"Map.prototype.get and set",
       "Map.prototype.get = () => undefined; Map.prototype.set = () => {};", "{n: 1}",
       "resolved 1"},
      {"a capturing listener stops the replies",
       "addEventListener('toolkit-bridge-reply', (e) => e.stopImmediatePropagation(), true);",
       "{n: 1}", "resolved 1"},
      {"a capturing listener stops the calls",
       "addEventListener('toolkit-bridge-call', (e) => e.stopImmediatePropagation(), true);",
       "{n: 1}", "resolved 1"},
      {"CustomEvent's detail",
       "Object.defineProperty(CustomEvent.prototype, 'detail', "
       "{get() { return '{}'; }});",
       "{n: 1}", "resolved 1"},
      {"JSON", "JSON.parse = () => ({}); JSON.stringify = () => '{}';", "{n: 1}", "resolved 1"},
      {"dispatching and listening",
       "EventTarget.prototype.dispatchEvent = () => true; "
       "EventTarget.prototype.addEventListener = () => {};",
       "{n: 1}", "resolved 1"},
      {"getters on Object.prototype",
       "for (const k of ['detail', 'bubbles', 'id', 'reply', 'ok', 'value']) "
       "Object.defineProperty(Object.prototype, k, {get() { throw new Error(k); }, "
       "set() { throw new Error(k); }});",
       "{n: 1}", "resolved 1"},
      {"Promise, Reflect and Function.prototype",
       "window.Promise = function () {}; Reflect.apply = () => {}; "
       "Function.prototype.call = () => {}; Function.prototype.apply = () => {};",
       "{n: 1}", "resolved 1"},
      {"Uint8Array",
       "Uint8Array.prototype.subarray = () => []; "
       "Object.defineProperty(Uint8Array, Symbol.hasInstance, {value: () => false});",
       "new Uint8Array([1])", "null"},  // sent as bytes: the probe answers those with null
      {"forged calls and replies with ill-formed ids",
       "for (const detail of ['{\"id\":1.5,\"cmd\":\"plugin:probe|echo\",\"args\":{}}', "
       "'{\"id\":\"1\",\"cmd\":\"x\"}', '{\"id\":-1}', '{\"id\":1e400}', "
       "'{\"id\":99999999999999999999,\"cmd\":\"x\"}', 'x', '{\"id\":01,\"cmd\":\"x\"}']) {"
       "dispatchEvent(new CustomEvent('toolkit-bridge-call', {detail}));"
       "dispatchEvent(new CustomEvent('toolkit-bridge-reply', {detail}));"
       "dispatchEvent(new CustomEvent('toolkit-bridge-reply', {detail: {id: 1}}));}",
       "{n: 1}", "resolved 1"},
  };
  // The quiet frames below use a relative address, so they share the trusted origin of this top
  // page.
  open(trusted_ + "/top.html", 1);
  for (const auto& [name, tamper, args, outcome] : cases) {
    // Each case runs in a new frame. Tampering happens through the frame's own eval. The args are
    // wrapped in parentheses so {n: 1} reads as an object literal, not a block. A 3000 ms timer
    // turns a hang into 'never settled'. Errors are checked against the frame's Error because they
    // are made in its realm. Removing the frame keeps changes out of the next case.
    const json settled = support::run_js(view_, R"JS(
      const frame = document.createElement('iframe');
      const loaded = new Promise((done) => { frame.onload = done; });
      frame.src = '/quiet.html';
      document.body.appendChild(frame);
      await loaded;
      const w = frame.contentWindow;
      w.eval()JS" + json(tamper).dump() + R"JS();
      const call = w.__toolkit.invoke('plugin:probe|echo', w.eval()JS" +
                                                    json(std::string("(") + args + ")").dump() +
                                                    R"JS());
      const timeout = new Promise((done) => setTimeout(() => done('never settled'), 3000));
      const result = await Promise.race([call.then(
          (value) => value === null ? 'null'
                   : typeof value === 'object' && 'n' in value ? 'resolved ' + value.n : 'odd',
          (error) => error instanceof w.Error ? error.name + ': ' + error.message : String(error)),
        timeout]);
      frame.remove();
      return result;)JS");
    EXPECT_EQ(settled, json(outcome)) << name;
  }
}

}  // namespace
