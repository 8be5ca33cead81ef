// The spool folder: what is kept, what is sent at the next start, what is thrown away.
#include "crashreport/spool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "crashreport/client.h"
#include "support/child_process.h"
#include "support/envelope_reader.h"
#include "support/receiver.h"

namespace {

namespace fs = std::filesystem;
using crashreport_test::Receiver;
using crashreport_test::TempDir;
using nlohmann::json;
using namespace std::chrono_literals;

fs::path private_folder(const TempDir& dir) {
  const fs::path spool = fs::path(dir.path()) / "spool";
  EXPECT_TRUE(crashreport::prepare_spool_folder(spool).has_value());
  return spool;
}

void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string event_envelope_text(const std::string& id) {
  crashreport::Event event;
  event.event_id = id;
  event.level = crashreport::Level::fatal;
  event.message = "kept from an earlier run";
  return crashreport::event_envelope(event, "").serialize();
}

std::string crash_record_text(const std::string& id) {
  return "crash-record 2\nevent_id " + id +
         "\nbase {\"release\":\"app@1\"}\ntime 1767225600 0\nsignal 11 1 10\nthread 9\n"
         "frame 7f0000001000\nmaps\nend\n";
}

TEST(Spool, ReportsThatDoNotReadWholeAreDeletedNotSent) {
  TempDir dir;
  const auto spool = private_folder(dir);
  const std::string good_envelope = "0123456789abcdef0123456789abcdef";
  const std::string good_record = "fedcba9876543210fedcba9876543210";
  const std::string cut = event_envelope_text("11111111111111111111111111111111");
  const std::string record = crash_record_text("22222222222222222222222222222222");
  const std::pair<const char*, std::string> unreadable[] = {
      {"empty-object.envelope", "{}"},
      {"no-items.envelope", "{\"event_id\":\"11111111111111111111111111111111\"}\n"},
      {"cut-in-payload.envelope", cut.substr(0, cut.size() - 20)},
      {"payload-not-json.envelope", "{}\n{\"type\":\"event\"}\n{\"event_id\":\"ab"},
      {"not-an-envelope.envelope", "hello"},
      {"cut-in-frame.crash", record.substr(0, record.find("frame 7f") + 8)},
      {"cut-in-modules.crash", record.substr(0, record.size() - 2)},
      {"bogus-frame.crash", crash_record_text("33333333333333333333333333333333")
                                .replace(record.find("frame 7f") + 6, 4, "zz7f")},
      {"empty.crash", ""},
  };
  for (const auto& [name, text] : unreadable) write(spool / name, text);
  write(spool / (good_envelope + ".envelope"), event_envelope_text(good_envelope));
  write(spool / (good_record + ".crash"), crash_record_text(good_record));

  Receiver receiver;
  crashreport::ClientOptions options;
  options.dsn = crashreport::parse_dsn(receiver.dsn()).value();
  options.release = "app@1";
  options.spool_path = spool;
  auto client = crashreport::Client::create(options);
  ASSERT_TRUE(client->flush(10s));
  std::set<std::string> sent;
  for (const auto& request : receiver.requests()) {
    const auto envelope = crashreport_test::read_envelope(request.body);
    ASSERT_EQ(envelope.items.size(), 1u);
    sent.insert(envelope.first("event")["event_id"].get<std::string>());
  }
  EXPECT_EQ(sent, (std::set<std::string>{good_envelope, good_record}));
  for (const auto& [name, text] : unreadable) EXPECT_FALSE(fs::exists(spool / name)) << name;
  EXPECT_TRUE(TempDir::files(spool, ".envelope").empty());
  EXPECT_TRUE(TempDir::files(spool, ".crash").empty());
}

TEST(Spool, KeepsTheNewestReportsUpToTheCap) {
  TempDir dir;
  const auto spool = private_folder(dir);
  const auto now = fs::file_time_type::clock::now();
  const std::size_t count = crashreport::kMaxSpoolFiles + 8;
  const auto name_of = [](std::size_t i) {
    return std::to_string(100 + i) + (i % 2 ? ".crash" : ".envelope");
  };
  for (std::size_t i = 0; i < count; ++i) {
    const auto path = spool / name_of(i);
    write(path, "x");
    fs::last_write_time(path, now - std::chrono::minutes(count - i));  // older first
  }
  write(spool / "101.crash.tmp", "being written");
  write(spool / "notes.txt", "not ours");
  const auto ours = [](const fs::path& name) { return name == "100.envelope"; };
  const auto listed = crashreport::list_backlog(spool, ours);
  ASSERT_EQ(listed.size(), crashreport::kMaxSpoolFiles);
  EXPECT_EQ(listed.front().filename(), name_of(count - crashreport::kMaxSpoolFiles));
  EXPECT_EQ(listed.back().filename(), name_of(count - 1));
  // Beyond the cap: the oldest are gone; the running process's own report is left alone, and so
  // are a recent .tmp and files that are not reports.
  for (std::size_t i = 1; i < count - crashreport::kMaxSpoolFiles; ++i) {
    EXPECT_FALSE(fs::exists(spool / name_of(i))) << name_of(i);
  }
  EXPECT_TRUE(fs::exists(spool / "100.envelope"));
  EXPECT_TRUE(fs::exists(spool / "101.crash.tmp"));
  EXPECT_TRUE(fs::exists(spool / "notes.txt"));
}

}  // namespace
