#include "crashreport/event.h"

#include <cstdio>

namespace crashreport {
namespace {

using nlohmann::json;

void put(json& object, const char* key, const std::optional<std::string>& value) {
  if (value) object[key] = *value;
}

json to_json(const Stacktrace& stacktrace) {
  json frames = json::array();
  for (const auto& frame : stacktrace.frames) {
    json out = {{"instruction_addr", hex_address(frame.instruction_addr)}};
    if (frame.image_addr) out["image_addr"] = hex_address(*frame.image_addr);
    put(out, "package", frame.package);
    frames.push_back(std::move(out));
  }
  json out = {{"frames", std::move(frames)}};
  put(out, "instruction_addr_adjustment", stacktrace.instruction_addr_adjustment);
  return out;
}

json to_json(const Mechanism& mechanism) {
  json out = {{"type", mechanism.type}};
  if (mechanism.handled) out["handled"] = *mechanism.handled;
  if (mechanism.synthetic) out["synthetic"] = true;
  if (mechanism.signal_number) {
    json signal = {{"number", *mechanism.signal_number}};
    if (mechanism.signal_name) signal["name"] = *mechanism.signal_name;
    out["meta"] = {{"signal", std::move(signal)}};
  }
  return out;
}

}  // namespace

json to_json(const DebugImage& image) {
  json out = {{"type", image.type},
              {"code_file", image.code_file},
              {"image_addr", hex_address(image.image_addr)},
              {"image_size", image.image_size},
              {"debug_id", image.debug_id}};
  if (!image.code_id.empty()) out["code_id"] = image.code_id;
  if (image.image_vmaddr) out["image_vmaddr"] = hex_address(*image.image_vmaddr);
  put(out, "debug_file", image.debug_file);
  put(out, "arch", image.arch);
  return out;
}

namespace {

json to_json(const User& user) {
  json out = json::object();
  put(out, "id", user.id);
  put(out, "email", user.email);
  put(out, "username", user.username);
  put(out, "ip_address", user.ip_address);
  return out;
}

json to_json(const Request& request) {
  json out = json::object();
  put(out, "url", request.url);
  put(out, "method", request.method);
  put(out, "query_string", request.query_string);
  put(out, "data", request.data);
  if (!request.headers.empty()) out["headers"] = request.headers;
  return out;
}

}  // namespace

std::string_view to_string(Level level) {
  switch (level) {
    case Level::debug:
      return "debug";
    case Level::info:
      return "info";
    case Level::warning:
      return "warning";
    case Level::error:
      return "error";
    case Level::fatal:
      return "fatal";
  }
  return "error";
}

const std::vector<DebugImage>& images_of(const Event& event) {
  if (!event.debug_images.empty() || !event.modules) return event.debug_images;
  return event.modules->images;
}

std::string hex_address(std::uint64_t address) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(address));
  return buffer;
}

json to_json(const Breadcrumb& breadcrumb) {
  json out = {{"timestamp", rfc3339(breadcrumb.timestamp)},
              {"type", breadcrumb.type},
              {"level", to_string(breadcrumb.level)}};
  if (!breadcrumb.category.empty()) out["category"] = breadcrumb.category;
  if (!breadcrumb.message.empty()) out["message"] = breadcrumb.message;
  if (breadcrumb.data.is_object() && !breadcrumb.data.empty()) out["data"] = breadcrumb.data;
  return out;
}

// The event; the shared module list only when asked.
static json event_json(const Event& event, bool with_shared_modules) {
  json out = {{"event_id", event.event_id},
              {"timestamp", rfc3339(event.timestamp.value_or(Clock::now()))},
              {"platform", event.platform},
              {"level", to_string(event.level)}};
  put(out, "logger", event.logger);
  if (event.message) out["logentry"] = {{"formatted", *event.message}};
  put(out, "release", event.release);
  put(out, "dist", event.dist);
  put(out, "environment", event.environment);
  put(out, "server_name", event.server_name);
  if (!event.tags.empty()) out["tags"] = event.tags;
  if (event.extra.is_object() && !event.extra.empty()) out["extra"] = event.extra;
  if (event.user) out["user"] = to_json(*event.user);
  if (event.request) out["request"] = to_json(*event.request);
  if (event.contexts.is_object() && !event.contexts.empty()) out["contexts"] = event.contexts;
  if (!event.breadcrumbs.empty()) {
    json values = json::array();
    for (const auto& crumb : event.breadcrumbs) values.push_back(to_json(crumb));
    out["breadcrumbs"] = {{"values", std::move(values)}};
  }
  if (!event.exceptions.empty()) {
    json values = json::array();
    for (const auto& exception : event.exceptions) {
      json value = {{"type", exception.type},
                    {"value", exception.value},
                    {"mechanism", to_json(exception.mechanism)}};
      if (exception.thread_id) value["thread_id"] = *exception.thread_id;
      if (exception.stacktrace) value["stacktrace"] = to_json(*exception.stacktrace);
      values.push_back(std::move(value));
    }
    out["exception"] = {{"values", std::move(values)}};
  }
  if (!event.threads.empty()) {
    json values = json::array();
    for (const auto& thread : event.threads) {
      json value = {{"id", thread.id}, {"current", thread.current}, {"crashed", thread.crashed}};
      put(value, "name", thread.name);
      if (thread.stacktrace) value["stacktrace"] = to_json(*thread.stacktrace);
      values.push_back(std::move(value));
    }
    out["threads"] = {{"values", std::move(values)}};
  }
  const auto& list = with_shared_modules ? images_of(event) : event.debug_images;
  if (!list.empty()) {
    json images = json::array();
    for (const auto& image : list) images.push_back(to_json(image));
    out["debug_meta"] = {{"images", std::move(images)}};
  }
  if (!event.fingerprint.empty()) out["fingerprint"] = event.fingerprint;
  if (event.sdk) {
    out["sdk"] = {{"name", event.sdk->name},
                  {"version", event.sdk->version},
                  {"integrations", event.sdk->integrations}};
  }
  return out;
}

json to_json(const Event& event) {
  return event_json(event, true);
}

std::string event_payload(const Event& event) {
  if (!event.debug_images.empty() || !event.modules || event.modules->images.empty()) {
    return to_json(event).dump(-1, ' ', false, json::error_handler_t::replace);
  }
  // The module list is most of an event and the same for every one: its text is made once.
  std::string text = event_json(event, false).dump(-1, ' ', false, json::error_handler_t::replace);
  text.pop_back();  // the closing brace
  text += R"(,"debug_meta":{"images":)";
  text += event.modules->images_json;
  text += "}}";
  return text;
}

}  // namespace crashreport
