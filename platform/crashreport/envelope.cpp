#include "crashreport/envelope.h"

namespace crashreport {

using nlohmann::json;

std::string dump_json(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string EnvelopeItem::type() const {
  const auto found = header.find("type");
  return found != header.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string Envelope::serialize() const {
  std::string out = dump_json(header);
  out += '\n';
  for (const auto& item : items) {
    json item_header = item.header;
    item_header["length"] = item.payload.size();
    out += dump_json(item_header);
    out += '\n';
    out += item.payload;
    out += '\n';
  }
  return out;
}

std::expected<Envelope, std::string> parse_envelope(std::string_view bytes) {
  using Error = std::unexpected<std::string>;
  auto read_header = [](std::string_view line) -> std::expected<json, std::string> {
    json value = json::parse(line, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
      return std::unexpected<std::string>("a header is not a JSON object");
    }
    return value;
  };
  Envelope envelope;
  auto newline = bytes.find('\n');
  auto header = read_header(bytes.substr(0, newline));
  if (!header) return Error("envelope header: " + header.error());
  envelope.header = std::move(*header);
  std::size_t at = newline == std::string_view::npos ? bytes.size() : newline + 1;
  while (at < bytes.size()) {
    newline = bytes.find('\n', at);
    if (newline == std::string_view::npos) return Error("an item header has no payload");
    auto item_header = read_header(bytes.substr(at, newline - at));
    if (!item_header) return Error("item header: " + item_header.error());
    EnvelopeItem item{.header = std::move(*item_header), .payload = {}};
    if (item.type().empty()) return Error("an item has no type");
    at = newline + 1;
    if (const auto length = item.header.find("length"); length != item.header.end()) {
      if (!length->is_number_unsigned()) return Error("an item length is not a number");
      const auto size = length->get<std::uint64_t>();
      if (size > bytes.size() - at) return Error("an item is longer than the envelope");
      item.payload = bytes.substr(at, size);
      at += size;
      if (at < bytes.size()) {
        if (bytes[at] != '\n') return Error("an item's payload is not followed by a newline");
        ++at;
      }
    } else {
      newline = bytes.find('\n', at);
      const auto end = newline == std::string_view::npos ? bytes.size() : newline;
      item.payload = bytes.substr(at, end - at);
      at = newline == std::string_view::npos ? bytes.size() : newline + 1;
    }
    item.header.erase("length");
    envelope.items.push_back(std::move(item));
  }
  return envelope;
}

Envelope event_envelope(const Event& event, std::string_view dsn) {
  Envelope envelope;
  envelope.header["event_id"] = event.event_id;
  if (!dsn.empty()) envelope.header["dsn"] = dsn;
  if (event.sdk)
    envelope.header["sdk"] = {{"name", event.sdk->name}, {"version", event.sdk->version}};
  envelope.items.push_back(
      EnvelopeItem{.header = {{"type", "event"}}, .payload = event_payload(event)});
  return envelope;
}

}  // namespace crashreport
