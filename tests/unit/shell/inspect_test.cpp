// inspect acl and inspect invoke, run as a developer runs them.
#include <filesystem>
#include <fstream>

#include "inspect_run.h"
#include "settings.h"

namespace {

using inspect_test::inspect;
using nlohmann::json;

const std::string kStart(settings::start_url);
const std::string kHttp = "http://" + std::string(settings::product_domain) + "/giris";

// The origins of the entries of an allowed answer.
std::vector<json> origins(const json& output) {
  std::vector<json> out;
  for (const auto& entry : output.at("entries")) out.push_back(entry.at("origin"));
  return out;
}

TEST(InspectAcl, AnswersAsTheBridgeDecides) {
  const json product = {{"remote", "https://" + std::string(settings::product_domain) + "/*"}};
  struct Case {
    std::vector<std::string> args;
    std::vector<json> allowed_by;  // empty: refused
  };
  const Case cases[] = {
      {{"--url", kStart, "print_raw_data"}, {product}},
      {{"--local", "print_raw_data"}, {"local"}},
      {{"--url", "app://localhost/index.html", "list_system_printers"}, {"local"}},
      {{"--webview", "other", "--url", kStart, "print_raw_data"}, {product}},
      {{"--local", "plugin:dialog|message"}, {"local", "local", "local", "local"}},
      {{"--url", kHttp, "print_raw_data"}, {}},
      {{"--window", "other", "--local", "print_raw_data"}, {}},
      {{"--local", "plugin:window|set_title"}, {}},
      {{"--url", "not a url", "print_raw_data"}, {}},
  };
  for (const auto& [args, allowed_by] : cases) {
    auto run = inspect([&] {
      std::vector<std::string> all{"acl"};
      all.insert(all.end(), args.begin(), args.end());
      return all;
    }());
    ASSERT_EQ(run.status, 0) << run.error;
    const std::string& command = args.back();
    if (allowed_by.empty()) {
      EXPECT_EQ(run.output,
                (json{{"allowed", false}, {"error", "Command " + command + " not allowed by ACL"}}))
          << args[1];
    } else {
      ASSERT_EQ(run.output.at("allowed"), true) << args[1];
      EXPECT_EQ(origins(run.output), allowed_by) << args[1];
    }
  }
  auto open_url = inspect({"acl", "--local", "plugin:opener|open_url"});
  ASSERT_EQ(open_url.output.at("entries").size(), 2u);
  EXPECT_EQ(open_url.output["entries"][0]["scope_id"], nullptr);
  EXPECT_EQ(open_url.output["entries"][1]["scope_id"], 1);
  EXPECT_EQ(open_url.output["entries"][1]["window_patterns"], json::array({"main"}));
}

TEST(InspectAcl, RefusesMalformedCommandLines) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"acl"},
                                             {"acl", "print_raw_data"},
                                             {"acl", "--local"},
                                             {"acl", "--local", "--url", kStart, "x"},
                                             {"acl", "--window"}}) {
    EXPECT_EQ(inspect(args).status, 2) << args.size();
  }
}

TEST(InspectInvoke, RunsTheRoadUpToTheBody) {
  auto wrong = inspect({"invoke", "--url", kStart, "print_raw_data", R"({"printerName":5})"});
  ASSERT_EQ(wrong.status, 0) << wrong.error;
  EXPECT_EQ(wrong.output, (json{{"rejected",
                                 "invalid args `printerName` for command "
                                 "`print_raw_data`: invalid type: integer `5`, "
                                 "expected a string"}}));

  auto data =
      inspect({"invoke", "--local", "print_raw_data", R"({"printerName":"A","data":[1.5]})"});
  EXPECT_EQ(data.output, (json{{"rejected",
                                "invalid args `data` for command `print_raw_data`: "
                                "invalid type: floating point `1.5`, expected an "
                                "integer from 0 to 255 at index 0"}}));

  auto refused = inspect({"invoke", "--url", kHttp, "print_raw_data", "{}"});
  EXPECT_EQ(refused.output, (json{{"rejected", "Command print_raw_data not allowed by ACL"}}));

  const auto file = std::filesystem::temp_directory_path() / "inspect-invoke-bytes.bin";
  std::ofstream(file, std::ios::binary) << "\x1B@";
  auto bytes = inspect({"invoke", "--local", "print_raw_data", "--bytes", file.string()});
  std::filesystem::remove(file);
  EXPECT_EQ(bytes.output, (json{{"rejected",
                                 "invalid args `printerName` for command `print_raw_data`: command "
                                 "print_raw_data expected a value for key printerName but the IPC "
                                 "call used a bytes payload"}}));
}

}  // namespace
