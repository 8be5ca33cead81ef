// The event record of the error-report protocol and its JSON form.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crashreport/timestamp.h"

namespace crashreport {

enum class Level : std::uint8_t { debug, info, warning, error, fatal };
std::string_view to_string(Level level);

// One frame of a native stack. Symbolication is the service's job: we send addresses only.
struct Frame {
  std::uint64_t instruction_addr = 0;
  std::optional<std::uint64_t> image_addr;  // load address of the module holding the frame
  std::optional<std::string> package;       // that module's file
};

// Frames from the outermost caller to the innermost callee (crashing frame last).
struct Stacktrace {
  std::vector<Frame> frames;
  // How the service turns addresses into call sites before looking them up. Unset: every frame
  // but the innermost is a return address (a crash's innermost frame is the faulting
  // instruction). "all": every frame is a return address (a stack walked from inside a call).
  std::optional<std::string> instruction_addr_adjustment;
};

struct Mechanism {
  std::string type;  // "panic", "signalhandler", "terminate", ...
  std::optional<bool> handled;
  bool synthetic = false;
  std::optional<int> signal_number;
  std::optional<std::string> signal_name;
};

struct Exception {
  std::string type;
  std::string value;
  Mechanism mechanism;
  std::optional<std::uint64_t> thread_id;
  std::optional<Stacktrace> stacktrace;
};

struct Thread {
  std::uint64_t id = 0;
  std::optional<std::string> name;
  bool current = false;
  bool crashed = false;
  std::optional<Stacktrace> stacktrace;
};

struct Breadcrumb {
  Clock::time_point timestamp = Clock::now();
  std::string type = "default";
  std::string category;
  std::string message;
  Level level = Level::info;
  nlohmann::json data = nlohmann::json::object();
};

// A loaded module. ELF: code_id is the GNU build-id in hex, debug_id its first 16 bytes read as
// a little-endian UUID. PE: code_id is TimeDateStamp and SizeOfImage, debug_id the PDB GUID and
// age, debug_file the PDB name.
struct DebugImage {
  std::string type = "elf";
  std::string code_file;
  std::uint64_t image_addr = 0;
  std::uint64_t image_size = 0;
  std::optional<std::uint64_t> image_vmaddr;
  std::string code_id;
  std::string debug_id;
  std::optional<std::string> debug_file;
  std::optional<std::string> arch;
};

// The modules loaded in a process, shared by every event that carries them, with the JSON text
// of the list made once (the "images" of debug_meta).
struct ModuleList {
  std::vector<DebugImage> images;
  std::string images_json;
};

// Personal data; the client never fills these sections itself.
struct User {
  std::optional<std::string> id;
  std::optional<std::string> email;
  std::optional<std::string> username;
  std::optional<std::string> ip_address;
};

struct Request {
  std::optional<std::string> url;
  std::optional<std::string> method;
  std::optional<std::string> query_string;
  std::optional<std::string> data;
  std::map<std::string, std::string> headers;
};

struct Sdk {
  std::string name;
  std::string version;
  std::vector<std::string> integrations;
};

struct Event {
  std::string event_id;  // empty: the client assigns one
  std::optional<Clock::time_point> timestamp;
  std::string platform = "native";
  Level level = Level::error;
  std::optional<std::string> logger;
  std::optional<std::string> message;  // sent as logentry.formatted
  std::optional<std::string> release;
  std::optional<std::string> dist;
  std::optional<std::string> environment;
  std::optional<std::string> server_name;
  std::map<std::string, std::string> tags;
  nlohmann::json extra = nlohmann::json::object();
  std::optional<User> user;
  std::optional<Request> request;
  nlohmann::json contexts = nlohmann::json::object();  // key: context type
  std::vector<Breadcrumb> breadcrumbs;
  std::vector<Exception> exceptions;  // oldest first
  std::vector<Thread> threads;
  std::vector<DebugImage> debug_images;
  // Sent as debug_meta when debug_images is empty: the process's modules, shared, not copied.
  std::shared_ptr<const ModuleList> modules;
  std::vector<std::string> fingerprint;
  std::optional<Sdk> sdk;
};

// "0x..." as the protocol writes addresses.
std::string hex_address(std::uint64_t address);

// The event payload. Empty sections are left out.
nlohmann::json to_json(const Event& event);
nlohmann::json to_json(const DebugImage& image);
// The same as compact JSON text, the shared module list spliced in as made.
std::string event_payload(const Event& event);
// The modules an event's frames are found in: its own list, or else the shared one.
const std::vector<DebugImage>& images_of(const Event& event);
nlohmann::json to_json(const Breadcrumb& breadcrumb);

}  // namespace crashreport
