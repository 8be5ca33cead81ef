// Envelopes: the unit the transport sends. One header line, then items, each a header line and a
// payload:  Envelope = Headers { "\n" Item } [ "\n" ],  Item = Headers "\n" Payload.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "crashreport/event.h"

namespace crashreport {

struct EnvelopeItem {
  nlohmann::json header = nlohmann::json::object();  // "type" required; "length" is written
  std::string payload;

  std::string type() const;
};

struct Envelope {
  nlohmann::json header = nlohmann::json::object();
  std::vector<EnvelopeItem> items;

  // Every item header gets its payload's byte length; invalid UTF-8 in text is replaced.
  std::string serialize() const;
};

// Reads an envelope. Items without "length" end at the next newline or at the end.
[[nodiscard]] std::expected<Envelope, std::string> parse_envelope(std::string_view bytes);

// An envelope holding one event item. `dsn` may be empty.
Envelope event_envelope(const Event& event, std::string_view dsn);

// Compact single-line JSON; invalid UTF-8 is replaced rather than thrown on.
std::string dump_json(const nlohmann::json& value);

}  // namespace crashreport
