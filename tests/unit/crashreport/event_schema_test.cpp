// Every kind of event the client sends, as it arrives at a receiver, validated against the
// service's published event schema (data/sentry-event-schema).
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "crashreport/client.h"
#include "support/child_process.h"
#include "support/envelope_reader.h"
#include "support/json_schema.h"
#include "support/receiver.h"

namespace {

using crashreport::Client;
using crashreport::ClientOptions;
using crashreport_test::JsonSchema;
using crashreport_test::Receiver;
using crashreport_test::TempDir;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr auto kPatience = 10s;

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

TEST(JsonSchema, ChecksEachKeywordItSupports) {
  const json schema = {
      {"definitions", {{"Id", {{"type", "string"}, {"format", "uuid"}}}}},
      {"type", "object"},
      {"required", {"id"}},
      {"additionalProperties", false},
      {"properties",
       {{"id", {{"$ref", "#/definitions/Id"}}},
        {"level", {{"enum", {"error", "fatal"}}}},
        {"count", {{"type", "integer"}, {"minimum", 0.0}, {"format", "uint64"}}},
        {"signed", {{"type", "integer"}, {"format", "int64"}}},
        {"list", {{"type", "array"}, {"items", {{"type", "string"}}}, {"maxItems", 2}}},
        {"pair", {{"type", "array"}, {"minItems", 2}}},
        {"tuple", {{"type", "array"}, {"items", {{{"type", "string"}}, {{"type", "integer"}}}}}},
        {"either", {{"anyOf", {{{"type", "null"}}, {{"type", "boolean"}}}}}},
        {"open", {{"type", "object"}, {"additionalProperties", {{"type", "number"}}}}}}}};
  const auto validator = JsonSchema::from_json(schema);
  ASSERT_TRUE(validator.has_value()) << validator.error();
  const std::string id = "0123456789abcdef0123456789abcdef";
  const struct {
    json instance;
    const char* reason;  // empty: valid
  } cases[] = {
      {{{"id", id}}, ""},
      {{{"id", "01234567-89ab-cdef-0123-456789abcdef"}, {"count", 3.0}}, ""},
      {{{"id", id}, {"either", nullptr}, {"open", {{"a", 1.5}}}, {"list", {"a", "b"}}}, ""},
      {json::object(), "lacks the required member"},
      {{{"id", 7}}, "is number"},
      {{{"id", "not-a-uuid"}}, "not a UUID"},
      {{{"id", id}, {"message", "x"}}, "/message: no such member"},
      {{{"id", id}, {"level", "warning"}}, "is not one of"},
      {{{"id", id}, {"count", -1}}, "below the minimum"},
      {{{"id", id}, {"count", 1.5}}, "expected \"integer\""},
      {{{"id", id}, {"signed", 18446744073709551615u}}, "signed 64-bit"},
      {{{"id", id}, {"list", {"a", 1}}}, "/list/1: is number"},
      {{{"id", id}, {"list", {"a", "b", "c"}}}, "more than 2 items"},
      {{{"id", id}, {"pair", {1}}}, "fewer than 2 items"},
      {{{"id", id}, {"tuple", {"a", 1, true}}}, ""},
      {{{"id", id}, {"tuple", {"a", "b"}}}, "/tuple/1: is string"},
      {{{"id", id}, {"either", "yes"}}, "none of the alternatives"},
      {{{"id", id}, {"open", {{"a", "text"}}}}, "/open/a: is string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instance.dump());
    const auto found = validator->violations(c.instance);
    if (std::string(c.reason).empty()) {
      EXPECT_TRUE(found.empty()) << joined(found);
    } else {
      EXPECT_NE(joined(found).find(c.reason), std::string::npos) << joined(found);
    }
  }
}

TEST(JsonSchema, RefusesSchemasWithKeywordsItDoesNotCheck) {
  for (const json& schema :
       {json{{"pattern", "^a"}}, json{{"properties", {{"a", {{"oneOf", json::array()}}}}}},
        json{{"type", "strnig"}}, json{{"format", "date-time"}}, json{{"$ref", "other.json"}},
        json{{"items", {{{"type", "string"}}, {{"uniqueItems", true}}}}}}) {
    SCOPED_TRACE(schema.dump());
    EXPECT_FALSE(JsonSchema::from_json(schema).has_value());
  }
}

TEST(EventSchema, RefusesWhatTheServiceRefuses) {
  json event = {{"event_id", "0123456789abcdef0123456789abcdef"},
                {"timestamp", "2026-01-01T00:00:00Z"},
                {"platform", "native"},
                {"level", "error"},
                {"logentry", {{"formatted", "fine"}}}};
  EXPECT_TRUE(crashreport_test::event_schema().violations(event).empty())
      << joined(crashreport_test::event_schema().violations(event));
  // The field of a message is "logentry"; a top-level "message" object is not part of an event.
  json with_message = event;
  with_message["message"] = {{"formatted", "not here"}};
  EXPECT_FALSE(crashreport_test::event_schema().violations(with_message).empty());
  json bad_level = event;
  bad_level["level"] = "panic";
  EXPECT_FALSE(crashreport_test::event_schema().violations(bad_level).empty());
}

std::string self_maps() {
  std::ifstream file("/proc/self/maps");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(EventSchema, EveryKindOfEventTheClientSendsIsValid) {
  Receiver receiver;
  TempDir dir;
  const auto spool = std::filesystem::path(dir.path()) / "spool";
  std::filesystem::create_directories(spool);
  std::filesystem::permissions(spool, std::filesystem::perms::owner_all);
  // Two records of fatal signals from an earlier run: a fault, and a signal sent by another
  // process (no fault address).
  const auto here = reinterpret_cast<std::uintptr_t>(&self_maps);
  for (const auto& [id, signal_line] :
       {std::pair<std::string, std::string>{"0123456789abcdef0123456789abcdef", "11 1 10"},
        {"fedcba9876543210fedcba9876543210", "11 0"}}) {
    std::ostringstream record;
    record << "crash-record 2\nevent_id " << id
           << "\nbase {\"release\":\"app@2.1.0\",\"environment\":\"production\"}\n"
           << "time 1767225600 0\nsignal " << signal_line << "\nthread 77\n"
           << "frame " << std::hex << here + 4 << "\nframe " << here + 8 << "\nmaps\n"
           << self_maps() << "end\n";
    std::ofstream(spool / (id + ".crash")) << record.str();
  }

  ClientOptions options;
  options.dsn = crashreport::parse_dsn(receiver.dsn()).value();
  options.release = "app@2.1.0";
  options.spool_path = spool;
  options.attach_stacktrace = true;
  options.send_default_pii = true;  // the host name as server_name and device name
  auto client = Client::create(options);
  ASSERT_TRUE(client->flush(kPatience));

  crashreport::Breadcrumb crumb;
  crumb.category = "navigation";
  crumb.message = "to the start page";
  crumb.data = {{"from", "a"}};
  client->add_breadcrumb(crumb);
  client->capture_panic("unable to create thread with 8MiB stack");
  client->capture_message("a plain message", crashreport::Level::warning);
  client->capture_crash("std::length_error", "vector", "terminate");
  crashreport::Event full;
  full.message = "every section";
  full.logger = "tests";
  full.dist = "7";
  full.tags = {{"k", "v"}};
  full.extra = {{"n", 1}};
  full.fingerprint = {"{{ default }}", "x"};
  full.user = crashreport::User{
      .id = "1", .email = "a@b.example", .username = "u", .ip_address = "192.0.2.1"};
  full.request = crashreport::Request{.url = "https://x.example/",
                                      .method = "POST",
                                      .query_string = "q=1",
                                      .data = "d",
                                      .headers = {{"Accept", "*/*"}}};
  client->capture_event(full);
  ASSERT_TRUE(client->flush(kPatience));

  std::vector<json> events;
  for (const auto& request : receiver.requests()) {
    events.push_back(crashreport_test::read_envelope(request.body).first("event"));
  }
  ASSERT_EQ(events.size(), 6u);
  std::set<std::string> kinds;
  for (const auto& event : events) {
    SCOPED_TRACE(event.dump().substr(0, 400));
    ASSERT_TRUE(event.is_object());
    const auto found = crashreport_test::event_schema().violations(event);
    EXPECT_TRUE(found.empty()) << joined(found);
    kinds.insert(event.contains("exception")
                     ? event["exception"]["values"][0]["mechanism"]["type"].get<std::string>()
                     : "message");
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"signalhandler", "panic", "terminate", "message"}));
}

}  // namespace
