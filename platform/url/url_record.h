// The URL record that the basic URL parser fills, component by component, before `Url` serialises
// it. Internal to the url library (the URL pattern code runs the parser with a state override).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "url/url.h"

namespace url::detail {

struct UrlRecord {
  std::string scheme;
  std::string username, password;
  bool has_host = false;
  HostKind host_kind = HostKind::empty;
  std::string host;  // serialised
  int port = -1;     // -1: none
  // A list path is kept serialised: "/" before each segment; `segments` counts them.
  std::string path;
  std::uint32_t segments = 0;
  bool opaque_path = false;
  bool has_query = false, has_fragment = false;
  std::string query, fragment;

  void clear();
  [[nodiscard]] bool special() const { return is_special_scheme(scheme); }
};

// The states that callers may start the parser in (the standard's "state override").
enum class Override : std::uint8_t {
  none,
  hostname,
  port,
  path_start,
  opaque_path,
  query,
  fragment
};

// The basic URL parser. With an override, `input` is not trimmed, the parse starts in that state
// and changes `record` in place.
[[nodiscard]] std::expected<void, ParseError> basic_parse(std::string_view input, const Url* base,
                                                          UrlRecord& record,
                                                          Override state_override = Override::none);

// Serialises a record into a Url.
Url to_url(const UrlRecord& record);

}  // namespace url::detail
