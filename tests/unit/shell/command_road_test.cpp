// One request's road without a window: the bridge's message, the check against the capability of
// window `main`, the dispatcher and a command body, and the reply.
#include <gtest/gtest.h>

#include "context/build_app_context.h"
#include "settings.h"
#include "shell/dispatch_app_command.h"
#include "toolkit/ipc/bridge.h"

namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

class CommandRoad : public ::testing::Test {
 protected:
  // Each test builds a fresh app whose two command bodies are recorders. print_raw_data stores
  // every call in printed_ and fails only on empty data. list_system_printers returns a fixed pair
  // of names.
  CommandRoad()
      : app_(std::make_shared<toolkit::App>(
            context::build_app_context(context::embedded_asset_table()),
            shell::app_command_dispatcher(
                {.print_raw_data = [this](std::string printer,
                                          Bytes data) -> std::expected<void, std::string> {
                   // The call is recorded before the empty check, so a refused empty job still
                   // appears in printed_.
                   printed_.emplace_back(std::move(printer), std::move(data));
                   if (printed_.back().second.empty()) {
                     return std::unexpected("Yazdırılacak veri yok.");
                   }
                   return {};
                 },
                 .list_system_printers =
                     [] {
                       return std::vector<std::string>{"Etiket", "Ofis"};
                     }}),
            std::vector<toolkit::Plugin>{})) {}

  // Sends one raw bridge message as window `window`. Exactly one reply must come back through the
  // responder; otherwise the expectation fails and a not-ok null reply is returned so the test can
  // go on.
  toolkit::ipc::Reply post(const std::string& text, std::string_view window = "main") {
    std::vector<toolkit::ipc::Reply> replies;
    toolkit::ipc::handle_message(app_, window, "main", text,
                                 toolkit::ipc::Responder([&](toolkit::ipc::Reply reply) {
                                   replies.push_back(std::move(reply));
                                 }));
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? toolkit::ipc::Reply{false, nullptr} : replies.front();
  }

  toolkit::ipc::Reply call(std::string_view url, std::string_view command, const json& args,
                           std::string_view window = "main") {
    // Builds the bridge's JSON shape: the page URL, plus a call with a fixed id, the command name
    // and its arguments.
    return post(json{{"url", url}, {"call", {{"id", 1}, {"cmd", command}, {"args", args}}}}.dump(),
                window);
  }

  // Declared before app_, so it is built before the dispatcher whose body writes to it and
  // destroyed after it.
  std::vector<std::pair<std::string, Bytes>> printed_;
  toolkit::AppHandle app_;
};

// The start URL from settings, which the main window's capability admits.
const std::string kStart = std::string(settings::start_url);

TEST_F(CommandRoad, ATrustedPagePrintsAndIsFulfilledWithNull) {
  auto reply =
      call(kStart, "print_raw_data", {{"printerName", "Etiket"}, {"data", {27, 64, 0, 255}}});
  EXPECT_TRUE(reply.ok) << reply.value;
  // A body that returns an empty success is fulfilled with JSON null.
  EXPECT_EQ(reply.value, nullptr);
  ASSERT_EQ(printed_.size(), 1u);
  EXPECT_EQ(printed_[0], (std::pair<std::string, Bytes>{"Etiket", {27, 64, 0, 255}}));
}

TEST_F(CommandRoad, TheLocalFallbackPageIsAdmittedToo) {
  auto reply = call("app://localhost/index.html", "list_system_printers", json::object());
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.value, json::array({"Etiket", "Ofis"}));
}

TEST_F(CommandRoad, RefusedCallsNeverReachTheBody) {
  // Refused cases: the product domain over plain http, the hosting domain, and the start page
  // posted from a window other than main.
  const std::string http = "http://" + std::string(settings::product_domain) + "/giris";
  const std::string hosting = "https://" + std::string(settings::hosting_domain) + "/";
  for (const auto& [url, window] :
       {std::pair{http, "main"}, std::pair{hosting, "main"}, std::pair{kStart, "other"}}) {
    auto reply = call(url, "print_raw_data", {{"printerName", "Etiket"}, {"data", {1}}}, window);
    EXPECT_FALSE(reply.ok);
    // Every refusal has the same ACL text, whichever check failed.
    EXPECT_EQ(reply.value, json("Command print_raw_data not allowed by ACL")) << url;
  }
  // The body ran for none of the refused calls.
  EXPECT_TRUE(printed_.empty());
  // A command that the dispatcher does not serve is refused by the check before it gets there.
  EXPECT_EQ(call(kStart, "print_raw_data2", json::object()).value,
            json("Command print_raw_data2 not allowed by ACL"));
}

TEST_F(CommandRoad, ArgumentErrorsAndBodyErrorsComeBackAsTexts) {
  // Only the printerName error is reported, although 256 is out of byte range too.
  auto wrong = call(kStart, "print_raw_data", {{"printerName", 5}, {"data", {256}}});
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.value, json("invalid args `printerName` for command `print_raw_data`: invalid "
                              "type: integer `5`, expected a string"));
  auto bytes =
      post(R"({"url":")" + kStart + R"(","call":{"id":2,"cmd":"print_raw_data","bytes":"AQI="}})");
  EXPECT_EQ(bytes.value,
            json("invalid args `printerName` for command `print_raw_data`: command print_raw_data "
                 "expected a value for key printerName but the IPC call used a bytes payload"));
  // Empty data passes argument conversion and reaches the body, whose own error text comes back as
  // the reply value.
  auto empty = call(kStart, "print_raw_data", {{"printerName", "Etiket"}, {"data", json::array()}});
  EXPECT_EQ(empty.value, json("Yazdırılacak veri yok."));
  EXPECT_EQ(printed_.size(), 1u);  // the empty job reached the body, the others did not
}

TEST_F(CommandRoad, AMebibyteOfDataArrivesIntact) {
  std::string text =
      R"({"url":")" + kStart +
      R"(","call":{"id":9,"cmd":"print_raw_data","args":{"printerName":"Etiket","data":[)";
  Bytes expected;
  // The 1,048,576 numbers are written straight into the message text, and the expected bytes are
  // kept alongside.
  for (std::size_t i = 0; i < 1'048'576; ++i) {
    // The value is truncated to a byte. For example, i = 1 gives 7919 >> 3 = 989, stored as 989
    // mod 256 = 221.
    expected.push_back(static_cast<std::uint8_t>((i * 7919) >> 3));
    text += (i ? "," : "") + std::to_string(expected.back());
  }
  text += "]}}}";
  auto reply = post(text);
  EXPECT_TRUE(reply.ok) << reply.value;
  ASSERT_EQ(printed_.size(), 1u);
  // Compared with == so a mismatch does not dump a mebibyte.
  EXPECT_TRUE(printed_[0].second == expected);
}

}  // namespace
