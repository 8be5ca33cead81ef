#include "crashreport/event.h"

#include <gtest/gtest.h>

#include "crashreport/event_id.h"
#include "crashreport/timestamp.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

TEST(Event, WritesTheProtocolShape) {
  crashreport::Event event;
  event.event_id = "fc6d8c0c43fc4630ad850ee518f1b9d0";
  event.timestamp = crashreport::Clock::from_time_t(1767225600) + 123456us;
  event.level = crashreport::Level::fatal;
  event.release = "app@1.0.0";
  event.environment = "production";
  event.tags = {{"k", "v"}};
  event.user = crashreport::User{
      .id = "7", .email = std::nullopt, .username = "ayse", .ip_address = std::nullopt};
  event.request = crashreport::Request{.url = "https://x.example/",
                                       .method = "GET",
                                       .query_string = std::nullopt,
                                       .data = std::nullopt,
                                       .headers = {{"Cookie", "c"}}};
  event.contexts = {{"os", {{"name", "Linux"}}}};
  event.breadcrumbs.push_back(
      crashreport::Breadcrumb{.timestamp = crashreport::Clock::from_time_t(1767225599),
                              .type = "default",
                              .category = "nav",
                              .message = "opened",
                              .level = crashreport::Level::info,
                              .data = json::object()});
  event.exceptions.push_back(crashreport::Exception{
      .type = "panic",
      .value = "valid plugin",
      .mechanism = {.type = "panic",
                    .handled = false,
                    .synthetic = false,
                    .signal_number = std::nullopt,
                    .signal_name = std::nullopt},
      .thread_id = 12,
      .stacktrace = crashreport::Stacktrace{
          {{0x1010, 0x1000, std::nullopt}, {0x2020, std::nullopt, std::nullopt}}, std::nullopt}});
  event.threads.push_back(crashreport::Thread{
      .id = 12, .name = "main", .current = true, .crashed = true, .stacktrace = std::nullopt});
  event.debug_images.push_back(
      crashreport::DebugImage{.type = "elf",
                              .code_file = "/usr/bin/app",
                              .image_addr = 0x1000,
                              .image_size = 0x500,
                              .image_vmaddr = 0,
                              .code_id = "f1c3bcc0279865fe3058404b2831d9e64135386c",
                              .debug_id = "c0bcc3f1-9827-fe65-3058-404b2831d9e6",
                              .debug_file = std::nullopt,
                              .arch = "x86_64"});
  event.sdk = crashreport::Sdk{"crashreport.native", "0.1.0", {"panic"}};

  const json expected = json::parse(R"({
    "event_id": "fc6d8c0c43fc4630ad850ee518f1b9d0",
    "timestamp": "2026-01-01T00:00:00.123456Z",
    "platform": "native",
    "level": "fatal",
    "release": "app@1.0.0",
    "environment": "production",
    "tags": {"k": "v"},
    "user": {"id": "7", "username": "ayse"},
    "request": {"url": "https://x.example/", "method": "GET", "headers": {"Cookie": "c"}},
    "contexts": {"os": {"name": "Linux"}},
    "breadcrumbs": {"values": [{"timestamp": "2025-12-31T23:59:59.000000Z", "type": "default",
                                "category": "nav", "message": "opened", "level": "info"}]},
    "exception": {"values": [{"type": "panic", "value": "valid plugin", "thread_id": 12,
      "mechanism": {"type": "panic", "handled": false},
      "stacktrace": {"frames": [{"instruction_addr": "0x1010", "image_addr": "0x1000"},
                                {"instruction_addr": "0x2020"}]}}]},
    "threads": {"values": [{"id": 12, "name": "main", "current": true, "crashed": true}]},
    "debug_meta": {"images": [{"type": "elf", "code_file": "/usr/bin/app", "image_addr": "0x1000",
      "image_size": 1280, "image_vmaddr": "0x0", "arch": "x86_64",
      "code_id": "f1c3bcc0279865fe3058404b2831d9e64135386c",
      "debug_id": "c0bcc3f1-9827-fe65-3058-404b2831d9e6"}]},
    "sdk": {"name": "crashreport.native", "version": "0.1.0", "integrations": ["panic"]}
  })");
  EXPECT_EQ(crashreport::to_json(event), expected) << crashreport::to_json(event).dump(2);
}

TEST(Event, ASharedModuleListIsSentAsIfItWereTheEventsOwn) {
  auto modules = std::make_shared<crashreport::ModuleList>();
  modules->images.push_back(crashreport::DebugImage{.type = "elf",
                                                    .code_file = "/usr/lib/libx.so",
                                                    .image_addr = 0x7000,
                                                    .image_size = 0x100,
                                                    .image_vmaddr = std::nullopt,
                                                    .code_id = "ab",
                                                    .debug_id = "d",
                                                    .debug_file = std::nullopt,
                                                    .arch = std::nullopt});
  modules->images_json = json::array({crashreport::to_json(modules->images[0])}).dump();
  crashreport::Event shared;
  shared.event_id = "fc6d8c0c43fc4630ad850ee518f1b9d0";
  shared.timestamp = crashreport::Clock::from_time_t(1767225600);
  shared.message = "m";
  shared.modules = modules;
  crashreport::Event own = shared;
  own.modules.reset();
  own.debug_images = modules->images;
  const json expected = crashreport::to_json(own);
  EXPECT_EQ(expected["debug_meta"]["images"][0]["code_file"], "/usr/lib/libx.so");
  EXPECT_EQ(crashreport::to_json(shared), expected);
  EXPECT_EQ(json::parse(crashreport::event_payload(shared)), expected);
  EXPECT_EQ(json::parse(crashreport::event_payload(own)), expected);
  // An event with its own modules sends those, not the shared ones.
  own.modules = std::make_shared<crashreport::ModuleList>();
  EXPECT_EQ(json::parse(crashreport::event_payload(own)), expected);
}

TEST(Event, LeavesEmptySectionsOut) {
  crashreport::Event event;
  event.event_id = "fc6d8c0c43fc4630ad850ee518f1b9d0";
  const json out = crashreport::to_json(event);
  for (const char* key : {"user", "request", "contexts", "breadcrumbs", "exception", "threads",
                          "debug_meta", "tags", "extra", "server_name", "sdk"}) {
    EXPECT_FALSE(out.contains(key)) << key;
  }
  EXPECT_EQ(out["level"], "error");
}

TEST(Event, SignalMechanismCarriesItsMeta) {
  crashreport::Event event;
  event.exceptions.push_back(crashreport::Exception{.type = "SIGSEGV",
                                                    .value = "Segmentation fault",
                                                    .mechanism = {.type = "signalhandler",
                                                                  .handled = false,
                                                                  .synthetic = true,
                                                                  .signal_number = 11,
                                                                  .signal_name = "SIGSEGV"},
                                                    .thread_id = std::nullopt,
                                                    .stacktrace = std::nullopt});
  EXPECT_EQ(crashreport::to_json(event)["exception"]["values"][0]["mechanism"],
            json::parse(R"({"type":"signalhandler","handled":false,"synthetic":true,
                            "meta":{"signal":{"number":11,"name":"SIGSEGV"}}})"));
}

TEST(EventId, IsARandomVersion4UuidWithoutDashes) {
  const auto a = crashreport::new_event_id();
  const auto b = crashreport::new_event_id();
  EXPECT_NE(a, b);
  for (const auto& id : {a, b}) {
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(id[12], '4');
    EXPECT_NE(std::string("89ab").find(id[16]), std::string::npos);
  }
}

TEST(Timestamp, WritesRfc3339AndReadsHttpDates) {
  EXPECT_EQ(crashreport::rfc3339(crashreport::Clock::from_time_t(0)),
            "1970-01-01T00:00:00.000000Z");
  EXPECT_EQ(crashreport::parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT"),
            crashreport::Clock::from_time_t(784111777));
  for (const char* bad : {"", "Sun, 06 Nov 1994 08:49:37", "Sun, 06 Foo 1994 08:49:37 GMT",
                          "Sunday, 06-Nov-94 08:49:37 GMT", "Sun, 32 Nov 1994 08:49:37 GMT",
                          "Xyz, 06 Nov 1994 08:49:37 GMT"}) {
    EXPECT_FALSE(crashreport::parse_http_date(bad).has_value()) << bad;
  }
}

}  // namespace
