// Reads envelopes the way a service would, independently of the client's own code.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace crashreport_test {

struct ReadItem {
  nlohmann::json header;
  std::string payload;
};

struct ReadEnvelope {
  nlohmann::json header;
  std::vector<ReadItem> items;
  // The payload of the first item of this type, parsed; null when there is none.
  nlohmann::json first(std::string_view type) const;
};

// Throws std::runtime_error when the bytes are not an envelope.
ReadEnvelope read_envelope(std::string_view bytes);

}  // namespace crashreport_test
