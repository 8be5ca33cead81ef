/*
 * Checks the text form of a crash record: parse_crash_record turns line-based text into a record
 * or an error message, and event_from_crash_record turns a record into a fatal event with one
 * exception, stack frames and debug images. The tests build records by hand from this process's
 * own code address and /proc/self/maps, so frames can be matched to a real loaded module.
 * signal_name and signal_description supply the exception's type and text.
 */
#include "crashreport/crash_record.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace {

// Gives the record's maps block this process's real mappings, so the frame addresses below fall in
// a module that event_from_crash_record can find.
std::string self_maps() {
  std::ifstream file("/proc/self/maps");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(CrashRecord, BecomesAFatalSignalEvent) {
  // An address inside this test program's code: frames built from it land in a mapped module,
  // which is what gives frames[1] an image_addr below.
  const auto here = reinterpret_cast<std::uintptr_t>(&self_maps);
  std::stringstream text;
  // The layout the parser reads: a version line, the event id, the base event as JSON, time as
  // seconds and nanoseconds, signal as number, flag and hex fault address, the thread id, frames
  // in hex innermost first, then the maps text closed by end. std::hex stays set on the stream, so
  // both frame values are written in hex.
  text
      << "crash-record 2\n"
      << "event_id 0123456789abcdef0123456789abcdef\n"
      << R"(base {"release":"app@2.0.0","environment":"production","contexts":{"os":{"name":"Linux"}},)"
      << R"("sdk":{"name":"crashreport.native","version":"0.1.0","integrations":["panic"]}})"
      << "\n"
      << "time 1767225600 500000000\n"
      << "signal 11 1 10\n"
      << "thread 4242\n"
      << "frame " << std::hex << here + 4 << "\n"
      << "frame " << std::hex << here + 8 << "\n"
      << "maps\n"
      << self_maps() << "end\n";
  auto record = crashreport::parse_crash_record(text.str());
  ASSERT_TRUE(record.has_value()) << record.error();
  const auto event = crashreport::event_from_crash_record(*record);
  EXPECT_EQ(event.event_id, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(event.level, crashreport::Level::fatal);
  EXPECT_EQ(event.release, "app@2.0.0");
  EXPECT_EQ(event.environment, "production");
  EXPECT_EQ(event.contexts["os"]["name"], "Linux");
  ASSERT_TRUE(event.sdk.has_value());
  EXPECT_EQ(event.sdk->integrations, std::vector<std::string>{"panic"});
  // The nanosecond field 500000000 becomes 500 ms past the whole seconds.
  EXPECT_EQ(event.timestamp,
            crashreport::Clock::from_time_t(1767225600) + std::chrono::milliseconds(500));
  ASSERT_EQ(event.exceptions.size(), 1u);
  const auto& exception = event.exceptions[0];
  EXPECT_EQ(exception.type, "SIGSEGV");
  // The fault address field 10 is read as hex, so the text says 0x10.
  EXPECT_EQ(exception.value, "Segmentation fault at 0x10");
  EXPECT_EQ(exception.mechanism.type, "signalhandler");
  EXPECT_EQ(exception.mechanism.handled, false);
  EXPECT_EQ(exception.mechanism.signal_number, SIGSEGV);
  EXPECT_EQ(exception.thread_id, 4242u);
  ASSERT_TRUE(exception.stacktrace.has_value());
  ASSERT_EQ(exception.stacktrace->frames.size(), 2u);
  // The record lists here+4 first and here+8 second; the event reverses them so the outermost
  // frame comes first.
  EXPECT_EQ(exception.stacktrace->frames[0].instruction_addr, here + 8);  // outermost first
  EXPECT_EQ(exception.stacktrace->frames[1].instruction_addr, here + 4);
  EXPECT_TRUE(exception.stacktrace->frames[1].image_addr.has_value());
  EXPECT_FALSE(event.debug_images.empty());
}

// Each case pairs a text with a word the error must contain; head is a complete start, so the
// later cases fail only on what follows it.
TEST(CrashRecord, RefusesIncompleteOrForeignText) {
  const std::string head =
      "crash-record 2\nevent_id 0123456789abcdef0123456789abcdef\nbase {}\nsignal 11 1 10\n";
  // Version 1 counts as foreign; anything after end, or a missing final newline, is cut short; a
  // frame must be non-empty hex that fits in 64 bits, so 17 digits fail; nanoseconds of 2000000000
  // and a negative thread id are refused, as is an extra signal field.
  const std::pair<std::string, const char*> cases[] = {
      {"", "not a crash record"},
      {"something else\n", "not a crash record"},
      {"crash-record 1\nevent_id 0123456789abcdef0123456789abcdef\n", "not a crash record"},
      {"crash-record 2\nevent_id xyz\n", "event id"},
      {"crash-record 2\nevent_id 0123456789abcdef0123456789abcdef\nbase [1]\n", "base"},
      {"crash-record 2\nevent_id 0123456789abcdef0123456789abcdef\nbase {}\n", "incomplete"},
      {"crash-record 2\nevent_id 0123456789abcdef0123456789abcdef\nbase {}\nsignal x\n", "signal"},
      {"crash-record 2\nevent_id 0123456789abcdef0123456789abcdef\nbase {}\ntime x\n", "time"},
      {head + "maps\nend\nmore\n", "cut short"},
      {head + "signal 11 1 zz\nmaps\nend\n", "signal"},
      {head + "signal 11 1 10 4\nmaps\nend\n", "signal"},
      {head + "time 1 2000000000\nmaps\nend\n", "time"},
      {head + "thread -4\nmaps\nend\n", "thread"},
      {head + "something 1\nmaps\nend\n", "unknown line"},
      // Cut short: in the middle of a frame line, after the frames, in the modules.
      {head + "frame 7f12", "cut short"},
      {head + "frame 7f12\n", "cut short"},
      {head + "frame 7f12\nmaps\n5555-6666 r-xp 00000000 08:01 12 /usr/bin/x\n", "cut short"},
      {head + "frame 7f12\nmaps\n5555-6666 r-xp 00000000 08:01 12 /usr/bin/x\nen", "cut short"},
      {head + "frame 7f12\nmaps\n5555-6666 r-xp 00000000 08:01 12 /usr/binend\n", "cut short"},
      {head + "frame 7f12zz\nmaps\nend\n", "frame"},
      {head + "frame \nmaps\nend\n", "frame"},
      {head + "frame 12345678901234567\nmaps\nend\n", "frame"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    auto record = crashreport::parse_crash_record(text);
    ASSERT_FALSE(record.has_value());
    EXPECT_NE(record.error().find(reason), std::string::npos) << record.error();
  }
  // Whole, with and without modules.
  for (const std::string& text :
       {head + "maps\nend\n", head + "frame 7f12\nmaps\n5555-6666 r-xp 0 08:01 12 /x\nend\n"}) {
    // A record with no frames and an empty maps block is whole; a maps offset written as a single
    // 0 is accepted too.
    EXPECT_TRUE(crashreport::parse_crash_record(text).has_value()) << text;
  }
}

// A flag of 0 with no address field means no fault address, so the value text drops the "at" part.
TEST(CrashRecord, ASignalSentByAProcessHasNoFaultAddress) {
  const std::string text =
      "crash-record 2\nevent_id 0123456789abcdef0123456789abcdef\nbase {}\nsignal 11 0\n"
      "thread 5\nmaps\nend\n";
  const auto record = crashreport::parse_crash_record(text);
  ASSERT_TRUE(record.has_value()) << record.error();
  EXPECT_FALSE(record->fault_address.has_value());
  const auto event = crashreport::event_from_crash_record(*record);
  EXPECT_EQ(event.exceptions.at(0).value, "Segmentation fault");
}

// A signal outside the five known ones gets a numbered name and a generic description, as SIGUSR1
// shows.
TEST(CrashRecord, NamesTheFiveFatalSignals) {
  const std::tuple<int, const char*, const char*> cases[] = {
      {SIGSEGV, "SIGSEGV", "Segmentation fault"},
      {SIGBUS, "SIGBUS", "Bus error"},
      {SIGILL, "SIGILL", "Illegal instruction"},
      {SIGFPE, "SIGFPE", "Floating-point exception"},
      {SIGABRT, "SIGABRT", "Aborted"},
      {SIGUSR1, "signal 10", "Fatal signal 10"}};
  for (const auto& [number, name, description] : cases) {
    EXPECT_EQ(crashreport::signal_name(number), name);
    EXPECT_EQ(crashreport::signal_description(number), description);
  }
}

}  // namespace
