/*
 * Parses the newline-delimited envelope format: a JSON header line, then items, each a JSON header
 * line followed by a payload. The payload's size comes from the item's length member when present
 * and otherwise runs to the next newline. first() finds an item by the type in its header and
 * parses that payload as JSON.
 */
#include "support/envelope_reader.h"

#include <stdexcept>

namespace crashreport_test {

nlohmann::json ReadEnvelope::first(std::string_view type) const {
  for (const auto& item : items) {
    // Items whose header has no type never match. Parsing throws if the payload is not JSON.
    if (item.header.value("type", "") == type) return nlohmann::json::parse(item.payload);
  }
  return nullptr;
}

ReadEnvelope read_envelope(std::string_view bytes) {
  ReadEnvelope envelope;
  auto line_end = bytes.find('\n');
  if (line_end == std::string_view::npos) throw std::runtime_error("no envelope header line");
  envelope.header = nlohmann::json::parse(bytes.substr(0, line_end));
  std::size_t at = line_end + 1;
  while (at < bytes.size()) {
    line_end = bytes.find('\n', at);
    if (line_end == std::string_view::npos) throw std::runtime_error("item header without payload");
    ReadItem item{nlohmann::json::parse(bytes.substr(at, line_end - at)), {}};
    at = line_end + 1;
    if (item.header.contains("length")) {
      const auto length = item.header["length"].get<std::size_t>();
      // Comparing against the remaining size, rather than computing at + length, cannot overflow.
      // With length, a payload may contain newlines.
      if (length > bytes.size() - at) throw std::runtime_error("item longer than the envelope");
      item.payload = bytes.substr(at, length);
      at += length;
      // The newline after a sized payload may be missing only at the very end of the bytes.
      if (at < bytes.size() && bytes[at++] != '\n')
        throw std::runtime_error("no newline after item");
    } else {
      line_end = bytes.find('\n', at);
      const auto end = line_end == std::string_view::npos ? bytes.size() : line_end;
      item.payload = bytes.substr(at, end - at);
      // When the final payload has no newline, at becomes size + 1, which ends the loop.
      at = end + 1;
    }
    envelope.items.push_back(std::move(item));
  }
  return envelope;
}

}  // namespace crashreport_test
