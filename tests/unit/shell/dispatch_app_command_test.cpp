#include "shell/dispatch_app_command.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using toolkit::ipc::Invoke;
using toolkit::ipc::Reply;
using Bytes = std::vector<std::uint8_t>;

// Fake command bodies that record what they were given and answer as told.
struct Bodies {
  std::vector<std::pair<std::string, Bytes>> prints;
  int listings = 0;
  std::expected<void, std::string> print_reply{};
  std::expected<std::vector<std::string>, std::string> list_reply{std::vector<std::string>{}};

  shell::AppCommandBodies make() {
    return {.print_raw_data =
                [this](std::string printer, Bytes data) {
                  prints.emplace_back(std::move(printer), std::move(data));
                  return print_reply;
                },
            .list_system_printers =
                [this] {
                  ++listings;
                  return list_reply;
                }};
  }
};

struct Outcome {
  bool recognised = false;
  std::optional<Reply> reply;  // nothing: unanswered
};

Outcome dispatch(Bodies& bodies, std::string command, toolkit::ipc::Payload payload) {
  Outcome outcome;
  std::vector<Reply> replies;
  bool answered_inside = false;
  {
    Invoke call{
        .command = std::move(command),
        .payload = std::move(payload),
        .responder = toolkit::ipc::Responder([&](Reply r) { replies.push_back(std::move(r)); }),
        .source = {}};
    outcome.recognised = shell::serve_app_command(call, bodies.make());
    answered_inside = call.responder.answered();
  }
  // A recognised call is answered inside the dispatcher; a declined one is left unanswered (here
  // the responder then rejects as it is dropped).
  EXPECT_EQ(answered_inside, outcome.recognised);
  EXPECT_EQ(replies.size(), 1u);
  if (outcome.recognised && !replies.empty()) outcome.reply = std::move(replies.front());
  return outcome;
}

Outcome dispatch_text(Bodies& bodies, std::string command, const char* args) {
  return dispatch(bodies, std::move(command), json::parse(args));
}

TEST(DispatchAppCommand, RecognisesTheTwoNamesExactly) {
  for (const char* name :
       {"Print_raw_data", "print_raw_datA", "print_raw_data ", " print_raw_data", "print_raw_dat",
        "print-raw-data", "list_system_printer", "LIST_SYSTEM_PRINTERS", "list_system_printers\n",
        "plugin:app|version"}) {
    Bodies bodies;
    auto outcome = dispatch_text(bodies, name, R"({"printerName":"A","data":[1]})");
    EXPECT_FALSE(outcome.recognised) << name;
    EXPECT_TRUE(bodies.prints.empty());
    EXPECT_EQ(bodies.listings, 0);
  }
  // A name with an embedded NUL byte is not the 14-byte name.
  Bodies bodies;
  EXPECT_FALSE(dispatch_text(bodies, std::string("print_raw_data\0", 15), "{}").recognised);
}

TEST(DispatchAppCommand, PrintsAndFulfilsWithNull) {
  Bodies bodies;
  auto outcome =
      dispatch_text(bodies, "print_raw_data", R"({"printerName":"Etiket ğ","data":[27,64,0,255]})");
  ASSERT_TRUE(outcome.recognised);
  ASSERT_TRUE(outcome.reply.has_value());
  EXPECT_TRUE(outcome.reply->ok);
  EXPECT_TRUE(outcome.reply->value.is_null()) << outcome.reply->value.dump();
  ASSERT_EQ(bodies.prints.size(), 1u);
  EXPECT_EQ(bodies.prints[0].first, "Etiket ğ");
  EXPECT_EQ(bodies.prints[0].second, (Bytes{27, 64, 0, 255}));
}

TEST(DispatchAppCommand, ArgumentErrorsRejectBeforeTheBodyRuns) {
  struct Case {
    const char* args;
    const char* error;
  };
  const Case cases[] = {
      // printerName is decoded first; data is not examined even when it is wrong too.
      {R"({"printerName":5,"data":"x"})",
       "invalid args `printerName` for command `print_raw_data`: invalid type: integer `5`, "
       "expected a string"},
      {R"({"data":[1]})",
       "invalid args `printerName` for command `print_raw_data`: command print_raw_data missing "
       "required key printerName"},
      {R"({"printerName":null,"data":[1]})",
       "invalid args `printerName` for command `print_raw_data`: invalid type: null, expected a "
       "string"},
      {R"({"printerName":"A"})",
       "invalid args `data` for command `print_raw_data`: command print_raw_data missing required "
       "key data"},
      {R"({"printerName":"A","data":[256]})",
       "invalid args `data` for command `print_raw_data`: invalid value: integer `256`, expected "
       "an integer from 0 to 255 at index 0"},
      {R"({"printerName":"A","data":[-1]})",
       "invalid args `data` for command `print_raw_data`: invalid value: integer `-1`, expected an "
       "integer from 0 to 255 at index 0"},
      {R"({"printerName":"A","data":[1.5]})",
       "invalid args `data` for command `print_raw_data`: invalid type: floating point `1.5`, "
       "expected an integer from 0 to 255 at index 0"},
      {R"({"printerName":"A","data":[0,"1"]})",
       "invalid args `data` for command `print_raw_data`: invalid type: string, expected an "
       "integer from 0 to 255 at index 1"},
      {R"({"printerName":"A","data":[null]})",
       "invalid args `data` for command `print_raw_data`: invalid type: null, expected an integer "
       "from 0 to 255 at index 0"},
      {R"({"printerName":"A","data":[[1]]})",
       "invalid args `data` for command `print_raw_data`: invalid type: array, expected an "
       "integer from 0 to 255 at index 0"},
      {R"({"printerName":"A","data":"AAE="})",
       "invalid args `data` for command `print_raw_data`: invalid type: string, expected an array "
       "of integers from 0 to 255"},
  };
  for (const auto& [args, error] : cases) {
    Bodies bodies;
    auto outcome = dispatch_text(bodies, "print_raw_data", args);
    ASSERT_TRUE(outcome.recognised) << args;
    ASSERT_TRUE(outcome.reply.has_value()) << args;
    EXPECT_FALSE(outcome.reply->ok) << args;
    // The rejection value is the text as a JSON string.
    EXPECT_EQ(outcome.reply->value, json(error)) << args;
    EXPECT_TRUE(bodies.prints.empty()) << args;
  }
}

TEST(DispatchAppCommand, ABytesPayloadIsAnArgumentErrorForPrinterName) {
  Bodies bodies;
  auto outcome = dispatch(bodies, "print_raw_data", Bytes{1, 2, 3});
  ASSERT_TRUE(outcome.recognised);
  ASSERT_TRUE(outcome.reply.has_value());
  EXPECT_FALSE(outcome.reply->ok);
  EXPECT_EQ(outcome.reply->value,
            json("invalid args `printerName` for command `print_raw_data`: command print_raw_data "
                 "expected a value for key printerName but the IPC call used a bytes payload"));
  EXPECT_TRUE(bodies.prints.empty());
}

TEST(DispatchAppCommand, EmptyDataReachesTheBodyWhichRejectsWithItsOwnText) {
  Bodies bodies;
  bodies.print_reply = std::unexpected("Yazdırılacak veri yok.");
  auto outcome = dispatch_text(bodies, "print_raw_data", R"({"printerName":"A","data":[]})");
  ASSERT_TRUE(outcome.reply.has_value());
  ASSERT_EQ(bodies.prints.size(), 1u);
  EXPECT_TRUE(bodies.prints[0].second.empty());
  EXPECT_FALSE(outcome.reply->ok);
  EXPECT_EQ(outcome.reply->value, json("Yazdırılacak veri yok."));
}

TEST(DispatchAppCommand, ListsPrintersInTheBodysOrderIgnoringArguments) {
  for (const char* args : {"{}", R"({"printerName":5,"data":[999],"x":{"y":[]}})"}) {
    Bodies bodies;
    bodies.list_reply = std::vector<std::string>{"Etiket", "Depo Etiket", "Ofis Yazıcısı"};
    auto outcome = dispatch_text(bodies, "list_system_printers", args);
    ASSERT_TRUE(outcome.recognised);
    ASSERT_TRUE(outcome.reply.has_value());
    EXPECT_TRUE(outcome.reply->ok);
    EXPECT_EQ(outcome.reply->value, json::parse(R"(["Etiket","Depo Etiket","Ofis Yazıcısı"])"));
    EXPECT_EQ(bodies.listings, 1);
  }
  // A bytes payload is ignored as well, and an empty list is an empty array.
  Bodies bodies;
  auto outcome = dispatch(bodies, "list_system_printers", Bytes{1});
  ASSERT_TRUE(outcome.reply.has_value());
  EXPECT_TRUE(outcome.reply->ok);
  EXPECT_EQ(outcome.reply->value, json::array());
}

TEST(DispatchAppCommand, ABodyFailureRejectsWithItsTurkishText) {
  Bodies bodies;
  bodies.list_reply = std::unexpected("Yazıcılar listelenemedi (Windows kodu: 1722)");
  auto outcome = dispatch_text(bodies, "list_system_printers", "{}");
  ASSERT_TRUE(outcome.reply.has_value());
  EXPECT_FALSE(outcome.reply->ok);
  EXPECT_EQ(outcome.reply->value, json("Yazıcılar listelenemedi (Windows kodu: 1722)"));
  EXPECT_EQ(outcome.reply->value.dump(), R"x("Yazıcılar listelenemedi (Windows kodu: 1722)")x");
}

TEST(DispatchAppCommand, TheInstalledDispatcherUsesTheGivenBodies) {
  Bodies bodies;
  bodies.list_reply = std::vector<std::string>{"P"};
  auto dispatcher = shell::app_command_dispatcher(bodies.make());
  std::optional<Reply> reply;
  Invoke call{.command = "list_system_printers",
              .payload = json::object(),
              .responder = toolkit::ipc::Responder([&](Reply r) { reply = std::move(r); }),
              .source = {}};
  EXPECT_TRUE(dispatcher(call));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->value, json::array({"P"}));
}

}  // namespace
