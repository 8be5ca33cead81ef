/*
 * Reads the text crash record that the fatal-signal handler leaves in the spool folder and turns
 * it into a fatal event. parse_crash_record checks the magic line, then reads key lines in any
 * order until the maps line, after which everything up to the closing marker is the module map.
 * event_from_crash_record builds the exception, the crashed thread and the debug images from the
 * parsed record. signal_name and signal_description give the texts of the five handled signals and
 * a numbered fallback for any other.
 */
#include "crashreport/crash_record.h"

#include <charconv>
#include <csignal>

#include "crashreport/debug_images.h"

namespace crashreport {

std::string signal_name(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
  }
  // Any other number, such as 7, gives "signal 7".
  return "signal " + std::to_string(signal);
}

std::string signal_description(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "Segmentation fault";
    case SIGBUS:
      return "Bus error";
    case SIGILL:
      return "Illegal instruction";
    case SIGFPE:
      return "Floating-point exception";
    case SIGABRT:
      return "Aborted";
  }
  return "Fatal signal " + std::to_string(signal);
}

namespace {

// The whole of `text` as a number in `base`, or nullopt (empty, a sign, other characters).
template <typename Number>
std::optional<Number> whole_number(std::string_view text, int base = 10) {
  Number value{};
  // from_chars accepts a leading minus for signed types, so it is refused here; values outside the
  // type's range fail in from_chars.
  if (text.empty() || text.size() > 20 || text[0] == '-') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Trailing characters reject the whole text: "12x" gives nullopt, not 12.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Splits on single spaces, so two spaces in a row yield an empty word, which whole_number then
// rejects.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  while (!line.empty()) {
    const auto space = line.find(' ');
    out.push_back(line.substr(0, space));
    if (space == std::string_view::npos) break;
    line.remove_prefix(space + 1);
  }
  return out;
}

}  // namespace

std::expected<CrashRecord, std::string> parse_crash_record(std::string_view text) {
  using Error = std::unexpected<std::string>;
  CrashRecord record;
  bool have_event = false, have_base = false, have_signal = false, have_maps = false;
  // Each call consumes one line from the front of text; a final line without a newline is still
  // returned.
  auto next_line = [&]() -> std::string_view {
    const auto newline = text.find('\n');
    const auto line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    return line;
  };
  if (next_line() != kCrashRecordMagic) return Error("not a crash record");
  while (!text.empty()) {
    const std::string_view line = next_line();
    // The maps line ends the key lines: the rest must end with the closing marker, preceded by a
    // newline unless the map is empty, so a record cut inside the map or before the marker is
    // refused.
    if (line == "maps") {
      // The modules run to the closing line; a record cut anywhere lacks it.
      if (!text.ends_with(kCrashRecordEnd) ||
          (text.size() > kCrashRecordEnd.size() &&
           text[text.size() - kCrashRecordEnd.size() - 1] != '\n')) {
        return Error("the crash record is cut short");
      }
      // The map keeps its own trailing newline.
      record.maps = text.substr(0, text.size() - kCrashRecordEnd.size());
      have_maps = true;
      break;
    }
    const auto space = line.find(' ');
    const auto key = line.substr(0, space);
    const std::string_view value =
        space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    const auto fields = words(value);
    if (key == "event_id") {
      // Exactly 32 lowercase hex digits; uppercase is refused.
      if (value.size() != 32 || value.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return Error("the crash record's event id is not valid");
      }
      record.event_id = value;
      have_event = true;
    } else if (key == "base") {
      // Parsing without exceptions yields a discarded value on bad JSON, which fails the object
      // check below.
      record.base = nlohmann::json::parse(value, nullptr, false);
      if (!record.base.is_object()) return Error("the crash record's base is not a JSON object");
      have_base = true;
    } else if (key == "time") {
      // Exactly two words, seconds and nanoseconds, with the nanoseconds below one second: "12
      // 500000000" is 12.5 seconds after the clock's epoch.
      const auto seconds = fields.size() == 2 ? whole_number<long long>(fields[0]) : std::nullopt;
      const auto nanos = fields.size() == 2 ? whole_number<long long>(fields[1]) : std::nullopt;
      if (!seconds || !nanos || *nanos >= 1'000'000'000) {
        return Error("the crash record's time is not valid");
      }
      record.time = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
          std::chrono::seconds(*seconds) + std::chrono::nanoseconds(*nanos)));
    } else if (key == "signal") {
      const auto number = !fields.empty() ? whole_number<int>(fields[0]) : std::nullopt;
      // The code may carry a minus sign, stripped before parsing and put back after: "signal 6 -6"
      // gives code -6. A line with only the number fails because the code is then missing.
      const bool negative = fields.size() >= 2 && fields[1].starts_with('-');
      const auto code =
          fields.size() >= 2 ? whole_number<int>(fields[1].substr(negative ? 1 : 0)) : std::nullopt;
      // A third word, if present, must be a hex fault address.
      const auto address =
          fields.size() == 3 ? whole_number<std::uint64_t>(fields[2], 16) : std::nullopt;
      if (!number || !code || fields.size() > 3 || (fields.size() == 3 && !address)) {
        return Error("the crash record's signal is not valid");
      }
      record.signal = *number;
      record.code = negative ? -*code : *code;
      record.fault_address = address;
      have_signal = true;
    } else if (key == "thread") {
      const auto id = whole_number<std::uint64_t>(value);
      if (!id) return Error("the crash record's thread is not valid");
      record.thread_id = *id;
    } else if (key == "frame") {
      const auto address =
          value.size() <= 16 ? whole_number<std::uint64_t>(value, 16) : std::nullopt;
      if (!address) return Error("a frame of the crash record is not valid");
      // Frames past kMaxRecordFrames are still checked but dropped.
      if (record.frames.size() < kMaxRecordFrames) record.frames.push_back(*address);
    } else {
      // Any other key, an empty line included, fails the whole record.
      return Error("the crash record has an unknown line");
    }
  }
  // event_id, base and signal are required; time, thread and frames may be absent.
  if (!have_event || !have_base || !have_signal) return Error("the crash record is incomplete");
  // Running out of text before a maps line means the record was cut short.
  if (!have_maps) return Error("the crash record is cut short");
  return record;
}

Event event_from_crash_record(const CrashRecord& record) {
  Event event;
  event.event_id = record.event_id;
  event.timestamp = record.time;
  event.level = Level::fatal;
  const auto& base = record.base;
  // Only string values are taken; a key holding another type is treated as absent.
  auto text = [&](const char* key) -> std::optional<std::string> {
    const auto found = base.find(key);
    if (found == base.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  event.release = text("release");
  event.environment = text("environment");
  event.dist = text("dist");
  if (const auto contexts = base.find("contexts");
      contexts != base.end() && contexts->is_object()) {
    event.contexts = *contexts;
  }
  if (const auto sdk = base.find("sdk"); sdk != base.end() && sdk->is_object()) {
    // A missing name or version becomes an empty string; non-string entries of integrations are
    // skipped.
    Sdk out{
        .name = sdk->value("name", ""), .version = sdk->value("version", ""), .integrations = {}};
    if (const auto list = sdk->find("integrations"); list != sdk->end() && list->is_array()) {
      for (const auto& name : *list) {
        if (name.is_string()) out.integrations.push_back(name.get<std::string>());
      }
    }
    event.sdk = std::move(out);
  }
  std::string value = signal_description(record.signal);
  // The fault address is named only for SIGSEGV and SIGBUS, even when the record holds one for
  // SIGILL or SIGFPE.
  if (record.fault_address && (record.signal == SIGSEGV || record.signal == SIGBUS)) {
    value += " at " + hex_address(*record.fault_address);
  }
  Stacktrace stacktrace;
  // The record lists frames from the interrupted instruction outwards; reversing puts the
  // outermost frame first.
  for (auto it = record.frames.rbegin(); it != record.frames.rend(); ++it) {
    stacktrace.frames.push_back(
        Frame{.instruction_addr = *it, .image_addr = std::nullopt, .package = std::nullopt});
  }
  event.debug_images = images_from_maps(record.maps);
  // Runs after the images are built from the map, since it is given those images together with the
  // frames.
  assign_images(stacktrace.frames, event.debug_images);
  event.exceptions.push_back(
      Exception{.type = signal_name(record.signal),
                .value = std::move(value),
                .mechanism = Mechanism{.type = "signalhandler",
                                       .handled = false,
                                       .synthetic = true,
                                       .signal_number = record.signal,
                                       .signal_name = signal_name(record.signal)},
                .thread_id = record.thread_id,
                .stacktrace = std::move(stacktrace)});
  // The crashed thread carries no stack of its own; the stack sits on the exception, linked by the
  // same thread id.
  event.threads.push_back(Thread{.id = record.thread_id,
                                 .name = std::nullopt,
                                 .current = true,
                                 .crashed = true,
                                 .stacktrace = std::nullopt});
  return event;
}

}  // namespace crashreport
