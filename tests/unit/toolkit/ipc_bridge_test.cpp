// The native side of the bridge: decoding, the access check with the frame's own address,
// routing, exemption of the channel-data command, and answering exactly once.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ipc_test_app.h"
#include "toolkit/app/panic.h"
#include "toolkit/ipc/channel.h"
#include "toolkit/ipc/message.h"
#include "toolkit/ipc/route.h"

namespace {

using namespace ipc_test;
using toolkit::ipc::Invoke;
using toolkit::ipc::Reply;

constexpr const char* kTrusted = "https://trusted.test/page";
// Pages at this address count as local: the dispatcher's "local" field comes out true only for
// this one of the two constants.
constexpr const char* kLocal = "app://localhost/index.html";

// Records what the handlers saw, so a test can prove that a refused or undecodable call never
// reached any of them.
struct Seen {
  std::vector<std::string> dispatched;           // commands the dispatcher saw
  std::vector<std::string> plugin_calls;         // "plugin/command"
  std::vector<toolkit::acl::CallAccess> access;  // what each plugin call was admitted with
};

// Each test gets a new app from make_app(), so one test's recorded calls and open channels never
// carry into another.
class Bridge : public ::testing::Test {
 protected:
  Bridge() : app_(make_app()) {}

  // Every command here is granted to window "main" both from local pages and from the trusted
  // remote pattern. "missing" and "absent" are granted but have no handler, which separates "not
  // found" from "not allowed". check_app_commands is set, so app commands from local pages are
  // checked as well.
  toolkit::AppHandle make_app() {
    toolkit::acl::AppCapability capability;
    // Builds one local and one remote grant, both naming window "main", and both carrying the same
    // optional scope id.
    auto grants = [](std::optional<std::uint64_t> scope = std::nullopt) {
      return std::vector<CommandGrant>{local_grant({"main"}, scope),
                                       remote_grant("https://trusted.test/*", {"main"}, scope)};
    };
    capability.command_grants["print_raw_data"] = grants();
    capability.command_grants["declined"] = grants();
    capability.command_grants["throws"] = grants();
    capability.command_grants["plugin:echo|say"] = grants();
    capability.command_grants["plugin:echo|drop"] = grants();
    capability.command_grants["plugin:echo|bytes"] = grants();
    capability.command_grants["plugin:echo|fail"] = grants();
    capability.command_grants["plugin:echo|panic"] = grants();
    capability.command_grants["plugin:echo|missing"] = grants();
    capability.command_grants["plugin:absent|x"] = grants();
    // scoped ends with four grants: the unscoped local and remote pair, then the same pair tied to
    // scope 7. A local call is admitted with the local grant of each pair, so it sees two grants
    // with scope ids nullopt and 7.
    auto scoped = grants();
    for (auto& grant : grants(7)) scoped.push_back(std::move(grant));
    capability.command_grants["plugin:echo|scoped"] = std::move(scoped);
    // The key 7 matches the scope id given to the second pair of grants. These scopes reach the
    // command only through a grant that names them.
    capability.command_scopes[7].allow.push_back(url_scope("ms-settings:*"));
    // Keyed by the plugin name. Every admitted echo command receives this global scope, whatever
    // its grants.
    capability.global_scopes["echo"].allow.push_back(url_scope("https://*"));
    capability.check_app_commands = true;

    // Each handler tests one way a command can end. say and bytes resolve with their payload, and
    // scoped records its access. drop returns without answering, fail throws an ordinary
    // exception, and panic raises toolkit::Panic.
    auto echo =
        toolkit::PluginBuilder("echo")
            .command("say",
                     [this](toolkit::AppHandle&, Invoke call) {
                       seen_.plugin_calls.push_back("echo/say");
                       seen_.access.push_back(call.access);
                       call.responder.resolve(std::get<json>(call.payload));
                     })
            .command("scoped",
                     [this](toolkit::AppHandle&, Invoke call) {
                       seen_.access.push_back(call.access);
                       call.responder.resolve(nullptr);
                     })
            .command("bytes",
                     [](toolkit::AppHandle&, Invoke call) {
                       call.responder.resolve(std::get<std::vector<std::uint8_t>>(call.payload));
                     })
            .command("drop", [](toolkit::AppHandle&, Invoke) {})
            .command("fail",
                     [](toolkit::AppHandle&, Invoke) { throw std::runtime_error("disk full"); })
            .command("panic",
                     [](toolkit::AppHandle&, Invoke) { toolkit::panic("broken invariant"); })
            .build();
    // Returning false means the dispatcher does not serve the command, which the bridge answers
    // with "not found". "throws" shows that an exception thrown here has its message passed back
    // as the error.
    auto dispatcher = [this](Invoke& call) {
      seen_.dispatched.push_back(call.command);
      if (call.command == "throws") throw std::runtime_error("body threw");
      if (call.command != "print_raw_data") return false;
      call.responder.resolve({{"payload", std::get<json>(call.payload)},
                              {"url", call.source.url},
                              {"local", call.source.local}});
      return true;
    };
    // The app takes ownership of the built plugin by move. This dereferences the builder's result
    // without checking it.
    std::vector<toolkit::Plugin> plugins;
    plugins.push_back(std::move(*echo));
    return toolkit::AppHandle(std::make_shared<toolkit::App>(
        context_with(std::move(capability)), std::move(dispatcher), std::move(plugins)));
  }

  // Wraps the arguments in a message from the given page address and sends it from the given
  // window and webview labels. The default "main" is the only label the grants admit.
  Reply call(std::string_view url, std::string_view cmd, const json& args = json::object(),
             std::string_view window = "main", std::string_view webview = "main") {
    return send(app_, window, webview, message(url, cmd, args));
  }

  // Declared before app_, so it is built first and destroyed last. The handlers that app_ holds
  // and that write here through this never outlive it.
  Seen seen_;
  toolkit::AppHandle app_;
};

// The same command answers for a remote and a local page. The reply echoes the frame's address and
// whether the bridge judged it local.
TEST_F(Bridge, AnAdmittedCallReachesTheDispatcherWithItsSource) {
  for (const char* url : {kTrusted, kLocal}) {
    auto reply = call(url, "print_raw_data", {{"printerName", "A"}});
    EXPECT_TRUE(reply.ok) << reply.value;
    EXPECT_EQ(reply.value, (json{{"payload", {{"printerName", "A"}}},
                                 {"url", url},
                                 {"local", std::string_view(url) == kLocal}}));
  }
  // Two entries, one per admitted call, show that the dispatcher ran once for each call.
  EXPECT_EQ(seen_.dispatched, (std::vector<std::string>{"print_raw_data", "print_raw_data"}));
}

// The origin must match the grant exactly: scheme, host and port all count, and a host that only
// starts with the trusted name fails. Window labels compare case-sensitively, so "Main" and the
// empty label are refused.
TEST_F(Bridge, TheCheckUsesTheCallingFramesOwnAddressAndLabels) {
  struct Case {
    const char* url;
    const char* window;
    bool allowed;
  };
  const Case cases[] = {
      {kTrusted, "main", true},
      {"https://trusted.test/", "main", true},
      {"https://trusted.test/a?b#c", "main", true},
      {"http://trusted.test/page", "main", false},
      {"https://trusted.test:8443/page", "main", false},
      {"https://evil.test/page", "main", false},
      {"https://trusted.test.evil.test/", "main", false},
      {"not a url", "main", false},
      {"", "main", false},
      {kLocal, "main", true},
      {"app://localhost/", "main", true},
      // Look-alikes of the asset scheme are remote pages, and no remote grant admits them.
      {"app://localhost.evil/index.html", "main", false},
      {"app://evil/index.html", "main", false},
      {"app://localhost:8080/index.html", "main", false},
      {"app://user@localhost/index.html", "main", false},
      {"APP://LOCALHOST/index.html", "main", false},
      {"about:blank", "main", false},
      {kTrusted, "other", false},
      {kLocal, "Main", false},
      {kLocal, "", false},
  };
  // The list is cleared per case, so the emptiness check after a refusal covers only this case's
  // call.
  for (const auto& [url, window, allowed] : cases) {
    seen_.dispatched.clear();
    auto reply = call(url, "print_raw_data", {{"printerName", "A"}}, window);
    EXPECT_EQ(reply.ok, allowed) << url << " in " << window << ": " << reply.value;
    if (!allowed) {
      EXPECT_EQ(reply.value, json("Command print_raw_data not allowed by ACL")) << url;
      EXPECT_TRUE(seen_.dispatched.empty()) << url;
    }
  }
}

// Grant keys match the whole command string. A different case, a missing plugin or command half,
// or an extra "|x" segment each find no grant, and none of them reaches the dispatcher or a
// plugin.
TEST_F(Bridge, CommandsWithoutGrantsAreRefusedBeforeAnythingServesThem) {
  for (const char* cmd : {"list_system_printers", "Print_raw_data", "plugin:echo|other",
                          "plugin:echo", "plugin:|say", "plugin:echo|say|x"}) {
    auto reply = call(kLocal, cmd);
    EXPECT_FALSE(reply.ok) << cmd;
    EXPECT_EQ(reply.value, json(std::string("Command ") + cmd + " not allowed by ACL"));
  }
  EXPECT_TRUE(seen_.dispatched.empty());
  EXPECT_TRUE(seen_.plugin_calls.empty());
}

// Only "declined" reaches the dispatcher, which returns false. An unknown command of a known
// plugin, and an unknown plugin, are answered "not found" without the dispatcher being asked.
TEST_F(Bridge, AGrantedCommandThatNothingServesIsNotFound) {
  for (const char* cmd : {"declined", "plugin:echo|missing", "plugin:absent|x"}) {
    auto reply = call(kTrusted, cmd);
    EXPECT_FALSE(reply.ok) << cmd;
    EXPECT_EQ(reply.value, json(std::string("Command ") + cmd + " not found"));
  }
  EXPECT_EQ(seen_.dispatched, std::vector<std::string>{"declined"});
}

// The first call comes from a remote page, so it is admitted only through the remote grant and has
// no command scopes. The second call comes from a local page through the scoped command.
TEST_F(Bridge, PluginCommandsGetTheirGrantsAndScopes) {
  auto reply = call(kTrusted, "plugin:echo|say", {{"text", "merhaba"}});
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.value, (json{{"text", "merhaba"}}));
  EXPECT_EQ(seen_.plugin_calls, std::vector<std::string>{"echo/say"});

  ASSERT_TRUE(call(kLocal, "plugin:echo|scoped").ok);
  // One entry from say and one from scoped, in call order.
  ASSERT_EQ(seen_.access.size(), 2u);
  const auto& plain = seen_.access[0];
  ASSERT_EQ(plain.grants.size(), 1u);  // the remote grant alone
  EXPECT_TRUE(std::holds_alternative<toolkit::acl::RemoteOrigin>(plain.grants[0].origin));
  EXPECT_TRUE(plain.command_scopes.empty());
  ASSERT_TRUE(plain.global_scope.has_value());
  EXPECT_EQ(plain.global_scope->allow, std::vector{url_scope("https://*")});

  const auto& scoped = seen_.access[1];  // a local page: the local grant of each group
  ASSERT_EQ(scoped.grants.size(), 2u);
  EXPECT_EQ(scoped.grants[0].scope_id, std::nullopt);
  EXPECT_EQ(scoped.grants[1].scope_id, 7u);
  ASSERT_EQ(scoped.command_scopes.size(), 1u);
  EXPECT_EQ(scoped.command_scopes[0].allow, std::vector{url_scope("ms-settings:*")});
}

// A plugin that drops its responder and a plugin that throws get the same generic text, so the
// plugin's exception message never reaches the page. The dispatcher's exception does keep its
// message.
TEST_F(Bridge, EveryCallIsAnsweredOnceEvenWhenTheCommandDropsOrThrows) {
  auto dropped = call(kLocal, "plugin:echo|drop");
  EXPECT_FALSE(dropped.ok);
  EXPECT_EQ(dropped.value, json("the command was dropped without a reply"));

  auto failed = call(kLocal, "plugin:echo|fail");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, json("the command was dropped without a reply"));

  auto threw = call(kLocal, "throws");
  EXPECT_FALSE(threw.ok);
  EXPECT_EQ(threw.value, json("body threw"));

  // A panic is not an error of one call: it passes through to end the program.
  EXPECT_THROW(call(kLocal, "plugin:echo|panic"), toolkit::Panic);
}

// The command and the frame are admitted, so decoding goes on and reports the missing payload. A
// lone 0xFF byte is not a message at all and is refused.
TEST_F(Bridge, UndecodableMessagesAreRejectedWithTheReason) {
  // A command that the page may call: the message is read only then.
  auto reply =
      send(app_, "main", "main", R"({"url":"app://localhost/","call":{"cmd":"print_raw_data"}})");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value,
            json("invalid IPC message: exactly one of `args` and `bytes` must be given"));
  EXPECT_FALSE(send(app_, "main", "main", "\xFF").ok);
}

// The base64 text in "bytes" is decoded before the call. The command receives a byte vector, and
// the reply shows it as an array of numbers.
TEST_F(Bridge, ABytesPayloadReachesTheCommandAsBytes) {
  auto reply = send(
      app_, "main", "main",
      R"({"url":"app://localhost/","call":{"id":3,"cmd":"plugin:echo|bytes","bytes":"AP8b"}})");
  EXPECT_TRUE(reply.ok) << reply.value;
  EXPECT_EQ(reply.value, json::array({0, 255, 27}));
}

// The channel holds one queued value. The first fetch drains it and the second finds nothing. The
// exemption covers any page and any window label, but an id that is not a number still fails.
TEST_F(Bridge, TheChannelDataCommandPassesWithoutTheCheck) {
  auto& channels = toolkit::ipc::channels(app_);
  const auto id = channels.open();
  ASSERT_TRUE(channels.send(id, {{"progress", 50}}));
  // From a page that no grant admits, in a window that no grant names.
  auto reply = call("https://evil.test/", toolkit::ipc::kChannelDataCommand, {{"id", id}}, "other");
  EXPECT_TRUE(reply.ok) << reply.value;
  EXPECT_EQ(reply.value, (json{{"progress", 50}}));
  auto empty = call("https://evil.test/", toolkit::ipc::kChannelDataCommand, {{"id", id}});
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.value, json("channel " + std::to_string(id) + " has no data"));
  auto bad = call(kLocal, toolkit::ipc::kChannelDataCommand, {{"id", "x"}});
  EXPECT_FALSE(bad.ok);
  // A look-alike of the channel command gets no exemption.
  auto lookalike = call("https://evil.test/", "plugin:__channel__|fetch ", {{"id", id}});
  EXPECT_EQ(lookalike.value, json("Command plugin:__channel__|fetch  not allowed by ACL"));
}

// With check_app_commands off and no grants, only an app command from a local page passes. A
// remote page, and a plugin command even from a local page, are still refused.
TEST(BridgeLocalApp, AppCommandsOfLocalPagesPassUncheckedWhenTheCapabilitySaysSo) {
  toolkit::acl::AppCapability capability;  // no grant at all
  capability.check_app_commands = false;
  std::vector<std::string> dispatched;
  toolkit::AppHandle app(std::make_shared<toolkit::App>(
      context_with(std::move(capability)),
      [&](Invoke& call) {
        dispatched.push_back(call.command);
        call.responder.resolve(true);
        return true;
      },
      std::vector<toolkit::Plugin>{}));
  EXPECT_TRUE(send(app, "main", "main", message(kLocal, "anything", json::object())).ok);
  // Remote pages are checked always, and plugin commands from every page.
  EXPECT_FALSE(send(app, "main", "main", message(kTrusted, "anything", json::object())).ok);
  EXPECT_FALSE(send(app, "main", "main", message(kLocal, "plugin:x|y", json::object())).ok);
  EXPECT_EQ(dispatched, std::vector<std::string>{"anything"});
}

// The bridge world script must name the message handler, while the page-facing script must not
// mention messageHandlers and must expose '__toolkit'.
TEST(BridgeScripts, NameTheHandlerAndTheApi) {
  const std::string handler = std::string("messageHandlers.") + toolkit::ipc::kMessageHandler;
  EXPECT_NE(toolkit::ipc::bridge_world_script().find(handler), std::string_view::npos);
  EXPECT_EQ(toolkit::ipc::page_api_script().find("messageHandlers"), std::string_view::npos);
  EXPECT_NE(toolkit::ipc::page_api_script().find("'__toolkit'"), std::string_view::npos);
}

// release_payload leaves a null JSON value whether the payload held nested JSON or bytes.
TEST(ReleasePayload, EmptiesNestedValues) {
  toolkit::ipc::Payload payload = json::parse(R"({"a":[1,[2,{"b":[3]}]],"c":{"d":"e"}})");
  toolkit::ipc::release_payload(payload);
  EXPECT_EQ(std::get<json>(payload), json());
  toolkit::ipc::Payload bytes = std::vector<std::uint8_t>{1, 2};
  toolkit::ipc::release_payload(bytes);
  EXPECT_EQ(std::get<json>(bytes), json());
}

// A refused call is refused on its head alone: whatever its payload holds, even text that is not
// JSON, the answer is the not-allowed text, which a call that were read first could not get (an
// admitted call with the same payload gets the decoder's error instead).
TEST_F(Bridge, ARefusedCallsPayloadIsNeverRead) {
  // A '[' followed by a mebibyte of 0xFF bytes. Read from an admitted frame, it fails as an
  // invalid value.
  const std::string big_garbage = "[" + std::string(1 << 20, '\xFF');
  // Each payload breaks the decoder differently. admitted_error is the prefix that the trusted
  // frame's reply must start with after "invalid IPC message: ".
  const struct {
    const char* name;
    std::string payload;         // what follows "cmd" in the call
    const char* admitted_error;  // the reply to the same call from an admitted frame
  } payloads[] = {
      {"not JSON", R"(,"args":{"printerName":"A","data":[1,2,)",
       "not JSON (unexpected end of text"},
      {"ill-formed UTF-8", ",\"args\":{\"printerName\":\"\xC0\xAF\"}}}", "not JSON (ill-formed"},
      {"bad base64", R"(,"bytes":"A==="}})", "`bytes` must be a base64 string"},
      {"too deep", ",\"args\":{\"a\":" + std::string(600, '[') + std::string(600, ']') + "}}}",
       "not JSON (nested too deeply"},
      {"duplicate key", R"(,"args":{},"args":{}}})", "not JSON (duplicate key"},
      {"no payload", "}}", "exactly one of `args` and `bytes` must be given"},
      {"a mebibyte of garbage", ",\"args\":" + big_garbage, "not JSON (invalid value"},
  };
  // Frames refused for their scheme, host, window label or unparseable address, including a local
  // page in the wrong window.
  const struct {
    const char* url;
    const char* window;
  } refused[] = {{"https://evil.test/page", "main"},
                 {"http://trusted.test/page", "main"},
                 {kTrusted, "other"},
                 {kLocal, "other"},
                 {"not a url", "main"}};
  // Every bad payload gets the plain ACL refusal from every refused frame. Only the admitted frame
  // reaches the decoder and gets its specific error, which shows the check runs before the payload
  // is read.
  for (const auto& [name, payload, admitted_error] : payloads) {
    for (const auto& [url, window] : refused) {
      const std::string text =
          R"({"url":")" + std::string(url) + R"(","call":{"id":1,"cmd":"print_raw_data")" + payload;
      const auto reply = send(app_, window, "main", text);
      EXPECT_FALSE(reply.ok) << name << " from " << url << " in " << window;
      EXPECT_EQ(reply.value, json("Command print_raw_data not allowed by ACL"))
          << name << " from " << url << " in " << window;
    }
    const std::string admitted = R"({"url":")" + std::string(kTrusted) +
                                 R"(","call":{"id":1,"cmd":"print_raw_data")" + payload;
    const auto reply = send(app_, "main", "main", admitted);
    EXPECT_FALSE(reply.ok) << name;
    ASSERT_TRUE(reply.value.is_string()) << name;
    EXPECT_TRUE(reply.value.get<std::string>().starts_with(std::string("invalid IPC message: ") +
                                                           admitted_error))
        << name << ": " << reply.value;
  }
  // Neither the refused nor the undecodable calls ran any handler.
  EXPECT_TRUE(seen_.dispatched.empty());
  EXPECT_TRUE(seen_.plugin_calls.empty());
}

// Arguments read with byte arrays reach a command that passes them on as plain JSON.
TEST_F(Bridge, ByteArraysInTheArgumentsAreRepliedAsArrays) {
  // [0,255,7] has the form of a byte array, yet the reply serializes it back as a plain JSON
  // array. encode_reply writes object keys in sorted order.
  auto reply = call(kTrusted, "print_raw_data", {{"printerName", "A"}, {"data", {0, 255, 7}}});
  EXPECT_TRUE(reply.ok) << reply.value;
  EXPECT_EQ(toolkit::ipc::encode_reply(reply),
            R"({"ok":true,"value":{"local":false,"payload":{"data":[0,255,7],"printerName":"A"},)"
            R"("url":"https://trusted.test/page"}})");
}

}  // namespace
