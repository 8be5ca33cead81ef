// The opener and dialog plugins on the test's display (tests/with-display): their commands, the
// system hand-off through GIO, and their page scripts in a real web view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support.h"
#include "toolkit/plugins/dialog.h"
#include "toolkit/plugins/opener.h"
#include "toolkit/webview/window_builder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Json = nlohmann::ordered_json;

// Turns each glob into a scope entry, written as the JSON object {"url": pattern}, in the order
// given.
std::vector<toolkit::acl::ScopeEntry> urls(std::initializer_list<const char*> patterns) {
  std::vector<toolkit::acl::ScopeEntry> entries;
  for (const char* pattern : patterns) entries.push_back(Json{{"url", pattern}});
  return entries;
}

// The access that a page call to open_url would carry. The global scope admits mailto, tel, http
// and https, and a command scope adds ms-settings. The table below shows that both are consulted:
// ms-settings:printers opens, while ftp and file addresses, which match neither, are refused.
toolkit::acl::CallAccess opener_access() {
  toolkit::acl::CallAccess access;
  access.global_scope =
      toolkit::acl::CommandScope{urls({"mailto:*", "tel:*", "http://*", "https://*"}), {}};
  access.command_scopes.push_back({urls({"ms-settings:*"}), {}});
  return access;
}

// The opener's and the dialog's answers, as a page would get them.
struct Answer {
  // Set only by the responder, so a test can tell an answered call from one still pending, as with
  // the dialog, which replies only after it closes.
  bool done = false;
  toolkit::ipc::Reply reply;
};

// Builds an invocation that looks as if the main window's index page sent it. The responder keeps
// a reference to `answer`, so `answer` must outlive every reply, including late ones. With the
// default empty access, no scope admits anything.
toolkit::ipc::Invoke call(std::string command, json args, Answer& answer,
                          toolkit::acl::CallAccess access = {}) {
  return toolkit::ipc::Invoke{
      .command = std::move(command),
      .payload = std::move(args),
      .responder = toolkit::ipc::Responder([&answer](toolkit::ipc::Reply reply) {
        answer.reply = std::move(reply);
        answer.done = true;
      }),
      .source = {"main", "main", "app://localhost/index.html", true},
      .access = std::move(access),
      .headers = {}};
}

class PluginsTest : public testing::Test {
 protected:
  void SetUp() override {
    toolkit::Builder builder;
    builder.plugin(support::probe_plugin(probe_calls_));
    // The opener gets a fake system hand-off. Any address containing "unopenable" fails with "no
    // handler here". Every other address is recorded in opened_, as the address or, when a program
    // is named, as "address with program", so nothing leaves the test.
    builder.plugin(*toolkit::plugins::opener::build(
        [this](std::string url,
               std::optional<std::string> with) -> std::expected<void, std::string> {
          if (url.find("unopenable") != std::string::npos)
            return std::unexpected("no handler here");
          opened_.push_back(with ? url + " with " + *with : url);
          return {};
        }));
    builder.plugin(*toolkit::plugins::dialog::build());
    // Grants the three commands to the application's own pages in every window.
    auto capability = support::local_grants(
        {"plugin:probe|echo", "plugin:opener|open_url", "plugin:dialog|message"});
    // Only the global part of opener_access is stored for calls checked against the capability;
    // its ms-settings command scope is not.
    capability.global_scopes["opener"] = *opener_access().global_scope;
    auto built = builder.build(support::context_with(kPages(), std::move(capability)));
    // A failed build ends SetUp here with the builder's error printed, before app_ is set.
    ASSERT_TRUE(built.has_value()) << built.error();
    app_.emplace(std::move(*built));
  }
  // Destroys the main window, if a test opened one, and every message dialog still present, so no
  // window outlives its test.
  void TearDown() override {
    if (auto window = toolkit::webview::find_window(*app_, "main")) {
      gtk_widget_destroy(GTK_WIDGET(window->native_window()));
    }
    for (GtkWidget* dialog : dialogs()) gtk_widget_destroy(dialog);
    // The condition never holds, so this just runs the loop for 20 ms, letting the destructions
    // and pending events settle before the next test.
    support::spin_until([] { return false; }, std::chrono::milliseconds(20));
  }

  // One page whose links each drive one branch of the opener's page script. There is a new-window
  // link, plain links, an ftp link outside every scope, a link without an address, a span inside a
  // tel link, and a link whose click handler calls preventDefault.
  static std::map<std::string, std::string> kPages() {
    return {{"/index.html", R"HTML(<!doctype html><html><body style="margin:0">
<a id="blank" href="https://127.0.0.1:9/blank" target="_blank" style="display:block;height:30px">blank</a>
<a id="plain" href="http://127.0.0.1:9/plain" style="display:block;height:30px">plain</a>
<a id="mail" href="mailto:a@b.example" style="display:block;height:30px">mail</a>
<a id="ftp" href="ftp://127.0.0.1:9/x" target="_blank">ftp</a>
<a id="nohref" target="_blank">no address</a>
<a id="nested" href="tel:+905551112233" target="_blank"><span id="inner">inner</span></a>
<a id="prevented" href="https://127.0.0.1:9/prevented" target="_blank">prevented</a>
<script>
document.getElementById('prevented').addEventListener('click', (e) => e.preventDefault());
</script></body></html>)HTML"}};
  }

  // Opens the window `main` on the index page; every navigation away from it is refused.
  WebKitWebView* open_window() {
    toolkit::WindowEntry entry;
    entry.create = false;
    entry.width = 400;
    entry.height = 300;
    auto builder = toolkit::webview::WindowBuilder::from_entry(*app_, entry);
    // Records every navigation the view asks for and admits only the index page, so a link that
    // the page script leaves alone can never take the view away.
    builder->navigation_handler([this](const url::Url& target) {
      asked_.emplace_back(target.href());
      return target.href() == "app://localhost/index.html";
    });
    auto window = std::move(*builder).build();
    EXPECT_TRUE(window.has_value());
    auto* view = WEBKIT_WEB_VIEW(window->native_webview());
    // Waits right after build, before the loop runs again, as wait_loaded requires.
    EXPECT_TRUE(support::wait_loaded(view));
    // Real X clicks need the view mapped on screen; a finished load alone does not ensure that.
    EXPECT_TRUE(support::spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(view)); }));
    return view;
  }

  // Picks the message dialogs out of GTK's top-level windows. The list does not reference its
  // windows, so only the list itself is freed.
  static std::vector<GtkWidget*> dialogs() {
    std::vector<GtkWidget*> found;
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
      if (GTK_IS_MESSAGE_DIALOG(l->data)) found.push_back(GTK_WIDGET(l->data));
    }
    g_list_free(windows);
    return found;
  }

  // Optional because the handle exists only once SetUp's build has succeeded.
  std::optional<toolkit::AppHandle> app_;
  // Calls that reached the probe plugin, used here as an ordering sentinel.
  std::vector<support::ProbeCall> probe_calls_;
  // Addresses the fake hand-off received, in order.
  std::vector<std::string> opened_;
  // Every navigation target the view asked about, whether admitted or refused.
  std::vector<std::string> asked_;
};

// Calls a plugin command straight from its table, without a page, so the access inside `invoke` is
// what the command checks. commands.at throws for an unknown command name. The ASSERT returns only
// from this helper; the caller then fails on answer.done.
void run(toolkit::AppHandle& app, const std::string& plugin, const std::string& command,
         toolkit::ipc::Invoke invoke) {
  const auto* found = app.app().plugin(plugin);
  ASSERT_NE(found, nullptr);
  found->commands.at(command)(app, std::move(invoke));
}

TEST_F(PluginsTest, OpenUrlOpensWhatTheScopesAdmit) {
  struct Case {
    json args;
    bool ok;
    json value;
    const char* opened;
  };
  // Each row gives the arguments, whether the reply succeeds, its value (null on success, the
  // error text otherwise) and what the fake hand-off recorded. ms-settings passes only through the
  // command scope. The "unopenable" address passes the scope, and its hand-off error comes back
  // unchanged. A missing or non-string url gets an argument error.
  const Case cases[] = {
      {{{"url", "https://elsewhere.example/x"}}, true, nullptr, "https://elsewhere.example/x"},
      {{{"url", "mailto:a@b.example"}}, true, nullptr, "mailto:a@b.example"},
      // The address as the URL parser writes it.
      {{{"url", "HTTPS://Elsewhere.Example"}}, true, nullptr, "https://elsewhere.example/"},
      {{{"url", "ms-settings:printers"}}, true, nullptr, "ms-settings:printers"},
      {{{"url", "ftp://example.com/"}},
       false,
       "Not allowed to open url ftp://example.com/",
       nullptr},
      {{{"url", "file:///etc/passwd"}},
       false,
       "Not allowed to open url file:///etc/passwd",
       nullptr},
      {{{"url", "https://x.example/"}, {"with", "firefox"}},
       true,
       nullptr,
       "https://x.example/ with firefox"},
      {{{"url", "https://unopenable.example/"}}, false, "no handler here", nullptr},
      {json::object(), false,
       "invalid args `url` for command `open_url`: command open_url missing required key url",
       nullptr},
      {{{"url", 5}},
       false,
       "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string",
       nullptr},
  };
  // Cleared for each row, so each row sees only its own hand-off.
  for (const auto& c : cases) {
    opened_.clear();
    Answer answer;
    run(*app_, "opener", "open_url",
        call("plugin:opener|open_url", c.args, answer, opener_access()));
    // open_url replies before returning, so no loop is run here.
    ASSERT_TRUE(answer.done) << c.args;
    EXPECT_EQ(answer.reply.ok, c.ok) << c.args;
    EXPECT_EQ(answer.reply.value, c.value) << c.args;
    EXPECT_EQ(opened_, c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{})
        << c.args;
  }
  // Without any scope nothing opens.
  opened_.clear();
  Answer answer;
  // No access argument: the default CallAccess has no scope, so even an https address admitted
  // above is refused.
  run(*app_, "opener", "open_url",
      call("plugin:opener|open_url", {{"url", "https://a.example/"}}, answer));
  EXPECT_FALSE(answer.reply.ok);
  EXPECT_TRUE(opened_.empty());
}

TEST_F(PluginsTest, OpenerStateIsRegisteredBySetUp) {
  // Building the opener registers its state in the app; calling the state directly reaches the
  // same fake hand-off as the command does.
  auto& opener = app_->state<toolkit::plugins::opener::Opener>();
  ASSERT_TRUE(opener.open_url("tel:+90", std::nullopt).has_value());
  EXPECT_EQ(opened_, std::vector<std::string>{"tel:+90"});
}

// Hand-off to the system: the default handler of the test's own XDG folders (tests/with-display
// gives the test a private home) records the address. GIO reads the folders once, on first use,
// so they are prepared before any test runs.
class HandOffRecorder : public testing::Environment {
 public:
  // The file in the private home to which the recorder script appends each handed-off address.
  static fs::path log() { return fs::path(std::getenv("HOME")) / "handed-off.log"; }

  // Runs once before all the tests in the binary, so GIO finds the handler when it first reads the
  // XDG folders.
  void SetUp() override {
    const fs::path home = std::getenv("HOME");
    const fs::path data = std::getenv("XDG_DATA_HOME"), config = std::getenv("XDG_CONFIG_HOME");
    // Refuses to write desktop entries unless the data folder lies inside HOME.
    ASSERT_TRUE(data.string().starts_with(home.string())) << "not a private home";
    fs::create_directories(data / "applications");
    fs::create_directories(config);
    const fs::path recorder = home / "recorder.sh";
    // The script appends its first argument and a newline to the log.
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log().string() << "'\n";
    // Read, write and execute for the owner, so the script can be run.
    fs::permissions(recorder, fs::perms::owner_all);
    // A hidden application that takes one URL (%u) and claims the mailto and https schemes.
    std::ofstream(data / "applications" / "test-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=recorder\nExec=" << recorder.string()
        << " %u\nNoDisplay=true\nMimeType=x-scheme-handler/mailto;x-scheme-handler/https;\n";
    // Makes it the default for both schemes, so GIO picks it without asking.
    std::ofstream(config / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/mailto=test-recorder.desktop\n"
           "x-scheme-handler/https=test-recorder.desktop\n";
  }
};
// Registered during static initialization; gtest takes ownership of the environment and runs it
// before the tests.
const auto* const recorder_environment = testing::AddGlobalTestEnvironment(new HandOffRecorder);

TEST(OpenWithSystem, HandsTheAddressToTheDefaultHandler) {
  ASSERT_TRUE(toolkit::plugins::opener::open_with_system("mailto:a@b.example", std::nullopt));
  auto read_log = [] {
    std::ifstream in(HandOffRecorder::log());
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The handler runs as its own process, so the log fills some time after the call returns.
  ASSERT_TRUE(support::spin_until([&] { return !read_log().empty(); }));
  // A single line: the address was handed off exactly once.
  EXPECT_EQ(read_log(), "mailto:a@b.example\n");

  // No handler for the scheme: an error, and nothing runs.
  auto unknown = toolkit::plugins::opener::open_with_system("ms-msdt:x", std::nullopt);
  // No desktop entry claims ms-msdt, so GIO reports a failure and the recorder never runs.
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "cannot open ms-msdt:x: Operation not supported");
  // Naming a program is refused outright, even for https, which does have a handler.
  auto named = toolkit::plugins::opener::open_with_system("https://a.example/", "firefox");
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error(), "opening with a named program is not supported: firefox");
}

TEST_F(PluginsTest, TheOpenerPageScriptSendsNewWindowAndModifiedClicksToTheSystem) {
  auto* view = open_window();
  // Real clicks through the X server, one at a time.
  support::run_js(view, R"JS(
    window.presses = 0;
    window.addEventListener('mouseup', () => ++window.presses, true);
    return null;)JS");
  // Real clicks sent so far. Each click waits until the page's mouseup counter matches it, so one
  // click has landed before the next is sent.
  int presses = 0;
  auto real_click = [&](const char* id, support::ClickOptions options) {
    support::click_element(view, std::string("document.getElementById('") + id + "')", options);
    ++presses;
    ASSERT_TRUE(support::spin_until([&] {
      return support::run_js(view, "return window.presses;") == json(presses);
    })) << id;
  };
  // This new-window click, the ctrl click and the shift click open their links. The middle-button
  // click on plain opens nothing: plain appears in the expected list only for the ctrl click and
  // the later synthetic shift click.
  real_click("blank", {});
  real_click("plain", {.ctrl = true});
  real_click("mail", {.shift = true});
  real_click("plain", {.button = 2});
  // Every other condition with synthetic clicks, in order.
  support::run_js(view, R"JS(
    const click = (id, init) => document.getElementById(id).dispatchEvent(
        new MouseEvent('click', Object.assign({bubbles: true, cancelable: true, button: 0}, init)));
    click('blank', {altKey: true});
    click('blank', {metaKey: true});
    click('blank', {button: 1});
    click('ftp', {});
    click('nohref', {});
    click('prevented', {});
    click('inner', {});
    click('plain', {shiftKey: true});
    return null;)JS");
  // Calls arrive in order: once the sentinel is answered, every earlier call has been served.
  support::run_js(view, "return await window.__toolkit.invoke('plugin:probe|echo', {});");
  // Only the sentinel reached the probe.
  EXPECT_EQ(probe_calls_.size(), 1u);
  // Of the synthetic clicks, only the one on the span, which opens its enclosing tel link, and the
  // shift click on plain open anything. The alt, meta and middle-button clicks, ftp, the link
  // without an address and the prevented click open nothing.
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://127.0.0.1:9/blank",
                                               "http://127.0.0.1:9/plain", "mailto:a@b.example",
                                               "tel:+905551112233", "http://127.0.0.1:9/plain"}));
  // No click moved the view off the index page.
  EXPECT_EQ(support::run_js(view, "return location.href;"), json("app://localhost/index.html"));
}

TEST_F(PluginsTest, MessageShowsADialogAndAnswersWhenItCloses) {
  Answer answer;
  run(*app_, "dialog", "message",
      call("plugin:dialog|message",
           {{"message", "Yazıcı bulunamadı"}, {"title", "Uyarı"}, {"kind", "warning"}}, answer));
  // Spins in case the dialog appears only once the loop has run.
  ASSERT_TRUE(support::spin_until([] { return dialogs().size() == 1; }));
  GtkWidget* dialog = dialogs()[0];
  EXPECT_TRUE(gtk_widget_get_visible(dialog));
  // Not modal, so the rest of the app stays usable while the dialog is open.
  EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(dialog)));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Uyarı");
  gchar* text = nullptr;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  g_object_get(dialog, "text", &text, "message-type", &type, nullptr);
  EXPECT_STREQ(text, "Yazıcı bulunamadı");
  g_free(text);
  EXPECT_EQ(type, GTK_MESSAGE_WARNING);
  EXPECT_FALSE(answer.done);  // answered when the user closes it

  // Stands in for the user closing the dialog; only then does the reply go out.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  ASSERT_TRUE(support::spin_until([&] { return answer.done; }));
  EXPECT_TRUE(answer.reply.ok);
  EXPECT_EQ(answer.reply.value, nullptr);
  // Answering also destroys the dialog.
  EXPECT_TRUE(dialogs().empty());

  Answer bad;
  run(*app_, "dialog", "message",
      call("plugin:dialog|message", {{"message", "x"}, {"kind", "loud"}}, bad));
  // An unknown kind is refused before run returns; no loop is run first.
  EXPECT_FALSE(bad.reply.ok);
  EXPECT_EQ(bad.reply.value,
            "invalid args `kind` for command `message`: unknown message kind `loud`, expected "
            "info, warning or error");
  Answer missing;
  // A call without a message is refused as well.
  run(*app_, "dialog", "message", call("plugin:dialog|message", json::object(), missing));
  EXPECT_FALSE(missing.reply.ok);
}

TEST_F(PluginsTest, AlertShowsTheMessageAndReturnsAtOnce) {
  auto* view = open_window();
  // alert does not block: the script reaches 'after' while both dialogs are open, and alert() with
  // no argument shows empty text.
  EXPECT_EQ(support::run_js(view, "alert('Merhaba'); alert(); return 'after';"), json("after"));
  ASSERT_TRUE(support::spin_until([] { return dialogs().size() == 2; }));
  std::vector<std::string> texts;
  for (GtkWidget* dialog : dialogs()) {
    gchar* text = nullptr;
    g_object_get(dialog, "text", &text, nullptr);
    texts.emplace_back(text);
    g_free(text);
    // The application's name when the page gives no title.
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Test");
  }
  // Sorted because GTK's top-level list promises no order.
  std::ranges::sort(texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"", "Merhaba"}));
}

}  // namespace
