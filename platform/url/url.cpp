#include "url/url.h"

#include <algorithm>

#include "url/percent_encode.h"
#include "url/url_record.h"

namespace url {

namespace {
// The default port of a special scheme, -1 for file, -2 for every scheme that is not special.
int scheme_port(std::string_view scheme) {
  switch (scheme.size()) {
    case 2:
      return scheme == "ws" ? 80 : -2;
    case 3:
      return scheme == "ftp" ? 21 : scheme == "wss" ? 443 : -2;
    case 4:
      return scheme == "http" ? 80 : scheme == "file" ? -1 : -2;
    case 5:
      return scheme == "https" ? 443 : -2;
    default:
      return -2;
  }
}
}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme_port(scheme) != -2;
}

int default_port(std::string_view scheme) {
  return std::max(scheme_port(scheme), -1);
}

std::string_view Url::search() const {
  if (!has_query_ || query_begin_ == (has_fragment_ ? fragment_begin_ - 1 : href_.size())) {
    return {};
  }
  return slice(query_begin_ - 1, has_fragment_ ? fragment_begin_ - 1 : std::uint32_t(href_.size()));
}

std::string_view Url::hash() const {
  if (!has_fragment_ || fragment_begin_ == href_.size()) return {};
  return slice(fragment_begin_ - 1, std::uint32_t(href_.size()));
}

std::optional<std::string_view> Url::query() const {
  if (!has_query_) return std::nullopt;
  return slice(query_begin_, has_fragment_ ? fragment_begin_ - 1 : std::uint32_t(href_.size()));
}

std::optional<std::string_view> Url::fragment() const {
  if (!has_fragment_) return std::nullopt;
  return slice(fragment_begin_, std::uint32_t(href_.size()));
}

std::optional<std::uint16_t> Url::port_number() const {
  if (port_end_ == port_begin_) return std::nullopt;
  unsigned value = 0;
  for (char c : port()) value = value * 10 + unsigned(c - '0');
  return static_cast<std::uint16_t>(value);
}

std::string Url::origin() const {
  const std::string_view s = scheme();
  if (s == "blob") {
    auto inner = parse(pathname());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return "null";
  }
  if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
    std::string out;
    out.reserve(s.size() + 3 + host().size());
    out.append(s).append("://").append(host());
    return out;
  }
  return "null";
}

namespace detail {

void UrlRecord::clear() {
  scheme.clear();
  username.clear();
  password.clear();
  has_host = false;
  host_kind = HostKind::empty;
  host.clear();
  port = -1;
  path.clear();
  segments = 0;
  opaque_path = false;
  has_query = has_fragment = false;
  query.clear();
  fragment.clear();
}

namespace {

constexpr int kEof = -1;

enum class State : std::uint8_t {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

bool is_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}
char lower(int c) {
  return (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c);
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_alpha(s[0]) || (s[1] != ':' && s[1] != '|')) return false;
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != b[i]) return false;
  }
  return true;
}
bool is_single_dot(std::string_view s) {
  return s == "." || ieq(s, "%2e");
}
bool is_double_dot(std::string_view s) {
  return s == ".." || ieq(s, ".%2e") || ieq(s, "%2e.") || ieq(s, "%2e%2e");
}

std::string_view first_segment(const UrlRecord& url) {
  if (url.segments == 0) return {};
  const std::size_t end = url.path.find('/', 1);
  return std::string_view(url.path).substr(1, end == std::string::npos ? end : end - 1);
}

void shorten_path(UrlRecord& url) {
  if (url.segments == 0) return;
  if (url.scheme == "file" && url.segments == 1 &&
      is_normalized_windows_drive_letter(first_segment(url))) {
    return;
  }
  url.path.resize(url.path.rfind('/'));
  --url.segments;
}

void append_segment(UrlRecord& url, std::string_view segment) {
  url.path.push_back('/');
  url.path.append(segment);
  ++url.segments;
}

void copy_authority(UrlRecord& url, const Url& base) {
  url.username.assign(base.username());
  url.password.assign(base.password());
  url.has_host = base.has_host();
  url.host_kind = base.host_kind();
  url.host.assign(base.hostname());
  url.port = base.port_number() ? int(*base.port_number()) : -1;
}

void copy_path(UrlRecord& url, const Url& base) {
  url.opaque_path = base.has_opaque_path();
  url.path.assign(base.pathname());
  url.segments = 0;
  if (!url.opaque_path) {
    for (char c : url.path) url.segments += c == '/';
  }
}

void copy_query(UrlRecord& url, const Url& base) {
  const auto query = base.query();
  url.has_query = query.has_value();
  url.query.assign(query.value_or(std::string_view{}));
}

bool is_c0_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

// Trims C0 controls and spaces at both ends, removes tabs and newlines, and repairs ill-formed
// UTF-8. Returns `input` itself when nothing changes.
std::string_view preprocess(std::string_view input, bool trim, std::string& scratch) {
  if (trim) {
    while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  }
  bool has_tab_or_newline = false;
  for (char c : input) has_tab_or_newline |= c == '\t' || c == '\n' || c == '\r';
  if (has_tab_or_newline) {
    scratch.clear();
    for (char c : input) {
      if (c != '\t' && c != '\n' && c != '\r') scratch.push_back(c);
    }
    input = scratch;
  }
  bool ascii = true;
  for (char c : input) ascii &= static_cast<unsigned char>(c) < 0x80;
  if (!ascii) {
    thread_local std::string repaired;
    if (repair_utf8(input, repaired)) {
      scratch.swap(repaired);
      input = scratch;
    }
  }
  return input;
}

}  // namespace

std::expected<void, ParseError> basic_parse(std::string_view raw, const Url* base, UrlRecord& url,
                                            Override state_override) {
  thread_local std::string scratch;
  thread_local std::string buffer;
  const std::string_view input = preprocess(raw, state_override == Override::none, scratch);
  buffer.clear();
  const bool override = state_override != Override::none;

  State state = State::scheme_start;
  switch (state_override) {
    case Override::none:
      break;
    case Override::hostname:
      state = State::host;
      break;
    case Override::port:
      state = State::port;
      break;
    case Override::path_start:
      state = State::path_start;
      break;
    case Override::opaque_path:
      state = State::opaque_path;
      break;
    case Override::query:
      state = State::query;
      break;
    case Override::fragment:
      state = State::fragment;
      break;
  }

  bool special = url.special();
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  const auto n = static_cast<std::ptrdiff_t>(input.size());
  auto remaining_starts_with = [&](std::ptrdiff_t pointer, char c) {
    return pointer + 1 < n && input[std::size_t(pointer + 1)] == c;
  };
  auto start_query = [&](State& next) {
    url.has_query = true;
    url.query.clear();
    next = State::query;
  };
  auto start_fragment = [&](State& next) {
    url.has_fragment = true;
    url.fragment.clear();
    next = State::fragment;
  };

  for (std::ptrdiff_t pointer = 0;; ++pointer) {
    const int c = pointer < n ? static_cast<unsigned char>(input[std::size_t(pointer)]) : kEof;
    switch (state) {
      case State::scheme_start:
        if (is_alpha(c)) {
          buffer.push_back(lower(c));
          state = State::scheme;
        } else {
          state = State::no_scheme;
          --pointer;
        }
        break;

      case State::scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer.push_back(lower(c));
        } else if (c == ':') {
          url.scheme.swap(buffer);
          buffer.clear();
          special = url.special();
          if (url.scheme == "file") {
            state = State::file;
          } else if (special && base && base->scheme() == url.scheme) {
            state = State::special_relative_or_authority;
          } else if (special) {
            state = State::special_authority_slashes;
          } else if (remaining_starts_with(pointer, '/')) {
            state = State::path_or_authority;
            ++pointer;
          } else {
            url.opaque_path = true;
            url.path.clear();
            state = State::opaque_path;
          }
        } else {
          buffer.clear();
          state = State::no_scheme;
          pointer = -1;
        }
        break;

      case State::no_scheme:
        if (!base) return std::unexpected(reason::relative_without_base);
        if (base->has_opaque_path() && c != '#') {
          return std::unexpected(reason::relative_with_opaque_base);
        }
        if (base->has_opaque_path()) {
          url.scheme.assign(base->scheme());
          special = url.special();
          copy_path(url, *base);
          copy_query(url, *base);
          start_fragment(state);
        } else if (base->scheme() != "file") {
          state = State::relative;
          --pointer;
        } else {
          state = State::file;
          --pointer;
        }
        break;

      case State::special_relative_or_authority:
        if (c == '/' && remaining_starts_with(pointer, '/')) {
          state = State::special_authority_ignore_slashes;
          ++pointer;
        } else {
          state = State::relative;
          --pointer;
        }
        break;

      case State::path_or_authority:
        if (c == '/') {
          state = State::authority;
        } else {
          state = State::path;
          --pointer;
        }
        break;

      case State::relative:
        url.scheme.assign(base->scheme());
        special = url.special();
        if (c == '/' || (special && c == '\\')) {
          state = State::relative_slash;
        } else {
          copy_authority(url, *base);
          copy_path(url, *base);
          copy_query(url, *base);
          if (c == '?') {
            start_query(state);
          } else if (c == '#') {
            start_fragment(state);
          } else if (c != kEof) {
            url.has_query = false;
            url.query.clear();
            shorten_path(url);
            state = State::path;
            --pointer;
          }
        }
        break;

      case State::relative_slash:
        if (special && (c == '/' || c == '\\')) {
          state = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = State::authority;
        } else {
          copy_authority(url, *base);
          state = State::path;
          --pointer;
        }
        break;

      case State::special_authority_slashes:
        state = State::special_authority_ignore_slashes;
        if (c == '/' && remaining_starts_with(pointer, '/')) {
          ++pointer;
        } else {
          --pointer;
        }
        break;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state = State::authority;
          --pointer;
        }
        break;

      case State::authority:
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (std::size_t i = 0; i < buffer.size(); ++i) {
            if (buffer[i] == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode_append(password_token_seen ? url.password : url.username,
                                  std::string_view(buffer).substr(i, 1), EncodeSet::userinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return std::unexpected(reason::empty_host);
          pointer -= std::ptrdiff_t(buffer.size()) + 1;
          buffer.clear();
          state = State::host;
        } else {
          buffer.push_back(char(c));
        }
        break;

      case State::host:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return std::unexpected(reason::empty_host);
          if (state_override == Override::hostname) return std::unexpected(reason::invalid_port);
          url.host.clear();
          auto kind = parse_host_into(buffer, special, url.host);
          if (!kind) return std::unexpected(kind.error());
          url.has_host = true;
          url.host_kind = *kind;
          buffer.clear();
          state = State::port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --pointer;
          if (special && buffer.empty()) return std::unexpected(reason::empty_host);
          if (override && buffer.empty() &&
              (!url.username.empty() || !url.password.empty() || url.port != -1)) {
            return {};
          }
          url.host.clear();
          auto kind = parse_host_into(buffer, special, url.host);
          if (!kind) return std::unexpected(kind.error());
          url.has_host = true;
          url.host_kind = *kind;
          buffer.clear();
          state = State::path_start;
          if (override) return {};
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(char(c));
        }
        break;

      case State::port:
        if (is_digit(c)) {
          buffer.push_back(char(c));
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\') ||
                   override) {
          if (!buffer.empty()) {
            unsigned long value = 0;
            for (char digit : buffer) {
              value = value * 10 + unsigned(digit - '0');
              if (value > 65535) return std::unexpected(reason::invalid_port);
            }
            url.port = int(value) == default_port(url.scheme) ? -1 : int(value);
            buffer.clear();
            if (override) return {};
          }
          if (override) return std::unexpected(reason::invalid_port);
          state = State::path_start;
          --pointer;
        } else {
          return std::unexpected(reason::invalid_port);
        }
        break;

      case State::file:
        url.scheme = "file";
        special = true;
        url.has_host = true;
        url.host_kind = HostKind::empty;
        url.host.clear();
        if (c == '/' || c == '\\') {
          state = State::file_slash;
        } else if (base && base->scheme() == "file") {
          url.has_host = base->has_host();
          url.host_kind = base->host_kind();
          url.host.assign(base->hostname());
          copy_path(url, *base);
          copy_query(url, *base);
          if (c == '?') {
            start_query(state);
          } else if (c == '#') {
            start_fragment(state);
          } else if (c != kEof) {
            url.has_query = false;
            url.query.clear();
            if (!starts_with_windows_drive_letter(input.substr(std::size_t(pointer)))) {
              shorten_path(url);
            } else {
              url.path.clear();
              url.segments = 0;
            }
            state = State::path;
            --pointer;
          }
        } else {
          state = State::path;
          --pointer;
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          if (base && base->scheme() == "file") {
            url.has_host = base->has_host();
            url.host_kind = base->host_kind();
            url.host.assign(base->hostname());
            if (!starts_with_windows_drive_letter(input.substr(std::size_t(pointer))) &&
                !base->has_opaque_path()) {
              const std::string_view base_path = base->pathname();
              const std::size_t end = base_path.find('/', 1);
              const std::string_view first =
                  base_path.empty()
                      ? base_path
                      : base_path.substr(
                            1, end == std::string_view::npos ? std::string_view::npos : end - 1);
              if (is_normalized_windows_drive_letter(first)) append_segment(url, first);
            }
          }
          state = State::path;
          --pointer;
        }
        break;

      case State::file_host:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer;
          if (!override && is_windows_drive_letter(buffer)) {
            state = State::path;  // the buffer is kept and becomes the first segment
          } else if (buffer.empty()) {
            url.has_host = true;
            url.host_kind = HostKind::empty;
            url.host.clear();
            if (override) return {};
            state = State::path_start;
          } else {
            url.host.clear();
            auto kind = parse_host_into(buffer, true, url.host);
            if (!kind) return std::unexpected(kind.error());
            url.has_host = true;
            url.host_kind = *kind;
            if (url.host == "localhost") {
              url.host.clear();
              url.host_kind = HostKind::empty;
            }
            if (override) return {};
            buffer.clear();
            state = State::path_start;
          }
        } else {
          buffer.push_back(char(c));
        }
        break;

      case State::path_start:
        if (special) {
          state = State::path;
          if (c != '/' && c != '\\') --pointer;
        } else if (!override && c == '?') {
          start_query(state);
        } else if (!override && c == '#') {
          start_fragment(state);
        } else if (c != kEof) {
          state = State::path;
          if (c != '/') --pointer;
        } else if (override && !url.has_host) {
          append_segment(url, {});
        }
        break;

      case State::path:
        if (c == kEof || c == '/' || (special && c == '\\') ||
            (!override && (c == '?' || c == '#'))) {
          const bool slash = c == '/' || (special && c == '\\');
          if (is_double_dot(buffer)) {
            shorten_path(url);
            if (!slash) append_segment(url, {});
          } else if (is_single_dot(buffer) && !slash) {
            append_segment(url, {});
          } else if (!is_single_dot(buffer)) {
            if (url.scheme == "file" && url.segments == 0 && is_windows_drive_letter(buffer)) {
              buffer[1] = ':';
            }
            append_segment(url, buffer);
          }
          buffer.clear();
          if (c == '?') start_query(state);
          if (c == '#') start_fragment(state);
        } else {
          const char byte = char(c);
          percent_encode_append(buffer, std::string_view(&byte, 1), EncodeSet::path);
        }
        break;

      case State::opaque_path:
        if (c == '?') {
          start_query(state);
        } else if (c == '#') {
          start_fragment(state);
        } else if (c == ' ') {
          const bool before_query_or_fragment =
              remaining_starts_with(pointer, '?') || remaining_starts_with(pointer, '#');
          url.path.append(before_query_or_fragment ? "%20" : " ");
        } else if (c != kEof) {
          const char byte = char(c);
          percent_encode_append(url.path, std::string_view(&byte, 1), EncodeSet::c0_control);
        }
        break;

      case State::query:
        if ((!override && c == '#') || c == kEof) {
          if (c == '#') start_fragment(state);
        } else {
          const char byte = char(c);
          percent_encode_append(url.query, std::string_view(&byte, 1),
                                special ? EncodeSet::special_query : EncodeSet::query);
        }
        break;

      case State::fragment:
        if (c != kEof) {
          const char byte = char(c);
          percent_encode_append(url.fragment, std::string_view(&byte, 1), EncodeSet::fragment);
        }
        break;
    }
    if (pointer >= n) break;
  }
  return {};
}

}  // namespace detail

class UrlBuilder {
 public:
  static Url build(const detail::UrlRecord& record) {
    Url url;
    std::string& out = url.href_;
    const bool credentials = !record.username.empty() || !record.password.empty();
    out.reserve(record.scheme.size() + record.username.size() + record.password.size() +
                record.host.size() + record.path.size() + record.query.size() +
                record.fragment.size() + 16);
    out.append(record.scheme).push_back(':');
    url.scheme_end_ = std::uint32_t(record.scheme.size());
    url.special_ = record.special();
    auto here = [&] { return std::uint32_t(out.size()); };
    if (record.has_host) {
      out.append("//");
      url.username_begin_ = here();
      out.append(record.username);
      url.username_end_ = url.password_begin_ = url.password_end_ = here();
      if (!record.password.empty()) {
        out.push_back(':');
        url.password_begin_ = here();
        out.append(record.password);
        url.password_end_ = here();
      }
      if (credentials) out.push_back('@');
      url.host_begin_ = here();
      out.append(record.host);
      url.host_end_ = url.port_begin_ = url.port_end_ = here();
      if (record.port != -1) {
        out.push_back(':');
        url.port_begin_ = here();
        out.append(std::to_string(record.port));
        url.port_end_ = here();
      }
    } else {
      url.username_begin_ = url.username_end_ = url.password_begin_ = url.password_end_ =
          url.host_begin_ = url.host_end_ = url.port_begin_ = url.port_end_ = here();
      if (!record.opaque_path && record.segments > 1 && record.path.size() > 1 &&
          record.path[1] == '/') {
        out.append("/.");
      }
    }
    url.path_begin_ = here();
    out.append(record.path);
    url.path_end_ = here();
    if (record.has_query) {
      out.push_back('?');
      url.query_begin_ = here();
      out.append(record.query);
    }
    if (record.has_fragment) {
      out.push_back('#');
      url.fragment_begin_ = here();
      out.append(record.fragment);
    }
    url.host_kind_ = record.host_kind;
    url.has_host_ = record.has_host;
    url.opaque_path_ = record.opaque_path;
    url.has_query_ = record.has_query;
    url.has_fragment_ = record.has_fragment;
    return url;
  }
};

namespace detail {
Url to_url(const UrlRecord& record) {
  return UrlBuilder::build(record);
}
}  // namespace detail

std::expected<Url, ParseError> parse(std::string_view input, const Url* base) {
  thread_local detail::UrlRecord record;
  record.clear();
  if (auto parsed = detail::basic_parse(input, base, record); !parsed) {
    return std::unexpected(parsed.error());
  }
  return detail::to_url(record);
}

std::expected<Url, ParseError> parse(std::string_view input, std::string_view base) {
  auto parsed_base = parse(base);
  if (!parsed_base) return std::unexpected(parsed_base.error());
  return parse(input, &*parsed_base);
}

}  // namespace url
