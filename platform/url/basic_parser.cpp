// The basic URL parser: URL Standard §4.4 "URL parsing"
// (https://url.spec.whatwg.org/#concept-basic-url-parser). One member function per state of the
// standard's state machine, grouped and ordered as the standard lists them; each names its state.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "url/host.h"
#include "url/percent_encode.h"
#include "url/url_record.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace url::detail {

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

// The states of §4.4, in the standard's order.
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
  host,  // also the standard's "hostname state", which is the same state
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

// Infra's ASCII code points (https://infra.spec.whatwg.org/#ascii-code-point).
bool is_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}
bool is_scheme_code_point(int c) {
  return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
}
char lower(int c) {
  return (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c);
}

// --- URL Standard §4.2 URL miscellaneous ------------------------------------------------------

// #windows-drive-letter
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
// #normalized-windows-drive-letter
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}
// #start-with-a-windows-drive-letter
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
// Whether `s` could be a single-dot or double-dot segment at all: the common case, a longer or
// differently starting segment, is answered at once.
bool may_be_dot_segment(std::string_view s) {
  return !s.empty() && s.size() <= 6 && (s[0] == '.' || s[0] == '%');
}
// #single-dot-path-segment
bool is_single_dot(std::string_view s) {
  return may_be_dot_segment(s) && (s == "." || ieq(s, "%2e"));
}
// #double-dot-path-segment
bool is_double_dot(std::string_view s) {
  return may_be_dot_segment(s) &&
         (s == ".." || ieq(s, ".%2e") || ieq(s, "%2e.") || ieq(s, "%2e%2e"));
}

std::string_view first_segment(const UrlRecord& url) {
  if (url.segments == 0) return {};
  const std::size_t end = url.path.find('/', 1);
  return std::string_view(url.path).substr(1, end == std::string::npos ? end : end - 1);
}

// #shorten-a-urls-path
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

// The copies from the base URL that the relative and file states make.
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

// The bytes at which the states below stop a run of code points that they all treat alike.
namespace stop {
constexpr std::uint8_t slash = 1, backslash = 2, question_mark = 4, number_sign = 8, space = 16,
                       at_sign = 32, colon = 64, bracket = 128;
}  // namespace stop

constexpr std::array<std::uint8_t, 256> kStops = [] {
  std::array<std::uint8_t, 256> table{};
  table['/'] = stop::slash;
  table['\\'] = stop::backslash;
  table['?'] = stop::question_mark;
  table['#'] = stop::number_sign;
  table[' '] = stop::space;
  table['@'] = stop::at_sign;
  table[':'] = stop::colon;
  table['['] = table[']'] = stop::bracket;
  return table;
}();

// For each byte: its stop:: bits in the low byte, the percent-encode sets that contain it
// (encode_set_bit) in the high byte, so that one look-up serves both questions.
constexpr std::array<std::uint16_t, 256> kStopsAndSets = [] {
  std::array<std::uint16_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    table[byte] = std::uint16_t(kStops[byte] | (kEncodeSets[byte] << 8));
  }
  return table;
}();

// The index of the first byte at or after `i` that is not an ASCII letter or digit, looking at
// whole blocks of sixteen bytes only (the caller goes on byte by byte). Letters and digits never
// end a run and are in no percent-encode set, and they make up most of a URL.
std::size_t skip_alphanumerics(const unsigned char* bytes, std::size_t i, std::size_t size) {
#if defined(__SSE2__)
  // Signed comparisons after a shift that moves each range to the bottom of the signed bytes.
  const __m128i digit_shift = _mm_set1_epi8(char(0x80 - '0'));
  const __m128i digit_limit = _mm_set1_epi8(char(-128 + 10));
  const __m128i letter_shift = _mm_set1_epi8(char(0x80 - 'a'));
  const __m128i letter_limit = _mm_set1_epi8(char(-128 + 26));
  const __m128i lower_case_bit = _mm_set1_epi8(0x20);
  for (; i + 16 <= size; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(block, digit_shift), digit_limit);
    const __m128i letter = _mm_cmplt_epi8(
        _mm_add_epi8(_mm_or_si128(block, lower_case_bit), letter_shift), letter_limit);
    const auto alphanumeric = unsigned(_mm_movemask_epi8(_mm_or_si128(digit, letter)));
    if (alphanumeric != 0xFFFF) return i + std::size_t(std::countr_one(alphanumeric));
  }
#else
  (void)bytes;
  (void)size;
#endif
  return i;
}

bool is_c0_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

struct ByteClasses {
  bool control = false;    // a byte below 0x20
  bool non_ascii = false;  // a byte above 0x7F
};

// One pass over `s`, eight bytes at a time.
ByteClasses classify(std::string_view s) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, high_bits = 0x8080808080808080ull;
  std::uint64_t any = 0, below_space = 0;
  auto add = [&](std::uint64_t word) {
    any |= word;
    below_space |= (word - ones * 0x20) & ~word;  // high bit set in a byte below 0x20 (exact "any")
  };
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    add(word);
  }
  std::uint64_t tail = ones * 0x20;  // padded with spaces, which are in neither class
  std::memcpy(&tail, s.data() + i, s.size() - i);
  add(tail);
  return {.control = (below_space & high_bits) != 0, .non_ascii = (any & high_bits) != 0};
}

// The first steps of §4.4 "basic URL parser": trim C0 controls and spaces at both ends (only
// without a state override), remove all ASCII tabs and newlines; and, as the input is a string of
// scalar values, repair ill-formed UTF-8 (each maximal ill-formed subpart becomes U+FFFD).
// Returns `input` itself when nothing changes.
std::string_view preprocess(std::string_view input, bool trim, std::string& scratch) {
  if (trim) {
    while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  }
  const ByteClasses classes = classify(input);
  bool has_tab_or_newline = false;
  if (classes.control) {
    for (char c : input) has_tab_or_newline |= c == '\t' || c == '\n' || c == '\r';
  }
  if (has_tab_or_newline) {
    scratch.clear();
    for (char c : input) {
      if (c != '\t' && c != '\n' && c != '\r') scratch.push_back(c);
    }
    input = scratch;
  }
  if (classes.non_ascii) {
    thread_local std::string repaired;
    if (repair_utf8(input, repaired)) {
      scratch.swap(repaired);
      input = scratch;
    }
  }
  return input;
}

// What a state tells the main loop: carry on with the next code point, or stop with success
// (a state override that is satisfied). Failures come back as the parser's reason.
enum class Flow : std::uint8_t { go_on, stop };
using Step = std::expected<Flow, ParseError>;

class BasicParser {
 public:
  BasicParser(std::string_view input, const Url* base, UrlRecord& url, Override state_override,
              std::string& buffer)
      : input_(input),
        n_(static_cast<std::ptrdiff_t>(input.size())),
        base_(base),
        url_(url),
        buffer_(buffer),
        state_override_(state_override),
        override_(state_override != Override::none),
        special_(url.special()),
        state_(start_state(state_override)) {}

  // The main loop of §4.4: "Keep running the following state machine by switching on state. If
  // after a run pointer points to the EOF code point, go to the next step. Otherwise, increase
  // pointer by 1 and continue with the state machine."
  std::expected<void, ParseError> run() {
    for (pointer_ = 0;; ++pointer_) {
      const int c =
          pointer_ < n_ ? static_cast<unsigned char>(input_[std::size_t(pointer_)]) : kEof;
      const Step step = dispatch(c);
      if (!step) return std::unexpected(step.error());
      if (*step == Flow::stop) return {};
      if (pointer_ >= n_) return {};
    }
  }

 private:
  static State start_state(Override state_override) {
    switch (state_override) {
      case Override::none:
        break;
      case Override::hostname:
        return State::host;
      case Override::port:
        return State::port;
      case Override::path_start:
        return State::path_start;
      case Override::opaque_path:
        return State::opaque_path;
      case Override::query:
        return State::query;
      case Override::fragment:
        return State::fragment;
    }
    return State::scheme_start;
  }

  [[gnu::always_inline]] Step dispatch(int c) {
    switch (state_) {
      case State::scheme_start:
        return scheme_start_state(c);
      case State::scheme:
        return scheme_state(c);
      case State::no_scheme:
        return no_scheme_state(c);
      case State::special_relative_or_authority:
        return special_relative_or_authority_state(c);
      case State::path_or_authority:
        return path_or_authority_state(c);
      case State::relative:
        return relative_state(c);
      case State::relative_slash:
        return relative_slash_state(c);
      case State::special_authority_slashes:
        return special_authority_slashes_state(c);
      case State::special_authority_ignore_slashes:
        return special_authority_ignore_slashes_state(c);
      case State::authority:
        return authority_state(c);
      case State::host:
        return host_state(c);
      case State::port:
        return port_state(c);
      case State::file:
        return file_state(c);
      case State::file_slash:
        return file_slash_state(c);
      case State::file_host:
        return file_host_state(c);
      case State::path_start:
        return path_start_state(c);
      case State::path:
        return path_state(c);
      case State::opaque_path:
        return opaque_path_state(c);
      case State::query:
        return query_state(c);
      case State::fragment:
        return fragment_state(c);
    }
    return Flow::go_on;
  }

  // "remaining starts with": the code points after the pointer begin with `c`.
  bool remaining_starts_with(char c) const {
    return pointer_ + 1 < n_ && input_[std::size_t(pointer_ + 1)] == c;
  }
  std::string_view remaining_from_pointer() const { return input_.substr(std::size_t(pointer_)); }
  // The code points from the pointer up to the first whose byte is in `stops` (a set of
  // stop:: bits), or to the end. The pointer is left on the last of them, so that the main
  // loop's increment lands on the stop. The states use it where the standard treats each code
  // point of such a run the same way, one at a time.
  std::string_view take_run(std::uint8_t stops) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(input_.data());
    const std::size_t size = input_.size();
    std::size_t end = skip_alphanumerics(bytes, std::size_t(pointer_), size);
    while (end + 4 <= size && ((kStops[bytes[end]] | kStops[bytes[end + 1]] |
                                kStops[bytes[end + 2]] | kStops[bytes[end + 3]]) &
                               stops) == 0) {
      end += 4;
    }
    while (end < size && !(kStops[bytes[end]] & stops)) ++end;
    const std::string_view run = input_.substr(std::size_t(pointer_), end - std::size_t(pointer_));
    pointer_ = std::ptrdiff_t(end) - 1;
    return run;
  }
  // take_run, percent-encoding the run's bytes that are in `set` as they are appended to `out`.
  void append_encoded_run(std::string& out, std::uint8_t stops, EncodeSet set) {
    const std::uint16_t mask = std::uint16_t(stops | (encode_set_bit(set) << 8));
    const std::size_t size = input_.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(input_.data());
    std::size_t i = std::size_t(pointer_), run = i;
    for (;; ++i) {
      i = skip_alphanumerics(bytes, i, size);
      // Four bytes at a time while none of them stops the run or needs encoding.
      while (i + 4 <= size && ((kStopsAndSets[bytes[i]] | kStopsAndSets[bytes[i + 1]] |
                                kStopsAndSets[bytes[i + 2]] | kStopsAndSets[bytes[i + 3]]) &
                               mask) == 0) {
        i += 4;
      }
      if (i == size) break;
      const unsigned char byte = bytes[i];
      const std::uint16_t hit = kStopsAndSets[byte] & mask;
      if (hit == 0) continue;
      if (hit & 0xFF) break;
      out.append(input_.data() + run, i - run);
      append_percent_encoded(out, byte);
      run = i + 1;
    }
    out.append(input_.data() + run, i - run);
    pointer_ = std::ptrdiff_t(i) - 1;
  }
  // The bytes that end a host or a path segment besides "/", "?" and "#".
  std::uint8_t backslash_if_special() const { return special_ ? stop::backslash : 0; }
  void start_query() {
    url_.has_query = true;
    url_.query.clear();
    state_ = State::query;
  }
  void start_fragment() {
    url_.has_fragment = true;
    url_.fragment.clear();
    state_ = State::fragment;
  }
  // The host parser (§3.5) on `buffer`, its result stored as the URL's host.
  std::expected<void, ParseError> set_host_from_buffer(bool special) {
    url_.host.clear();
    auto kind = parse_host_into(buffer_, special, url_.host);
    if (!kind) return std::unexpected(kind.error());
    url_.has_host = true;
    url_.host_kind = *kind;
    return {};
  }

  // --- §4.4 scheme: scheme start, scheme and no scheme states --------------------------------

  // #scheme-start-state
  Step scheme_start_state(int c) {
    if (is_alpha(c)) {
      buffer_.push_back(lower(c));
      state_ = State::scheme;
    } else {
      state_ = State::no_scheme;
      --pointer_;
    }
    return Flow::go_on;
  }

  // #scheme-state
  Step scheme_state(int c) {
    if (is_scheme_code_point(c)) {  // the rest of the scheme's code points at once
      std::size_t end = std::size_t(pointer_);
      while (end < input_.size() && is_scheme_code_point(static_cast<unsigned char>(input_[end]))) {
        buffer_.push_back(lower(static_cast<unsigned char>(input_[end])));
        ++end;
      }
      pointer_ = std::ptrdiff_t(end) - 1;
    } else if (c == ':') {
      url_.scheme.swap(buffer_);
      buffer_.clear();
      special_ = url_.special();
      if (url_.scheme == "file") {
        state_ = State::file;
      } else if (special_ && base_ && base_->scheme() == url_.scheme) {
        state_ = State::special_relative_or_authority;
      } else if (special_) {
        state_ = State::special_authority_slashes;
      } else if (remaining_starts_with('/')) {
        state_ = State::path_or_authority;
        ++pointer_;
      } else {
        url_.opaque_path = true;
        url_.path.clear();
        state_ = State::opaque_path;
      }
    } else {
      buffer_.clear();
      state_ = State::no_scheme;
      pointer_ = -1;  // start over from the first code point
    }
    return Flow::go_on;
  }

  // #no-scheme-state
  Step no_scheme_state(int c) {
    if (!base_) return std::unexpected(reason::relative_without_base);
    if (base_->has_opaque_path() && c != '#') {
      return std::unexpected(reason::relative_with_opaque_base);
    }
    if (base_->has_opaque_path()) {
      url_.scheme.assign(base_->scheme());
      special_ = url_.special();
      copy_path(url_, *base_);
      copy_query(url_, *base_);
      start_fragment();
    } else if (base_->scheme() != "file") {
      state_ = State::relative;
      --pointer_;
    } else {
      state_ = State::file;
      --pointer_;
    }
    return Flow::go_on;
  }

  // --- §4.4 relative references: special relative or authority, path or authority, relative
  // and relative slash states ---------------------------------------------------------------

  // #special-relative-or-authority-state
  Step special_relative_or_authority_state(int c) {
    if (c == '/' && remaining_starts_with('/')) {
      state_ = State::special_authority_ignore_slashes;
      ++pointer_;
    } else {
      state_ = State::relative;
      --pointer_;
    }
    return Flow::go_on;
  }

  // #path-or-authority-state
  Step path_or_authority_state(int c) {
    if (c == '/') {
      state_ = State::authority;
    } else {
      state_ = State::path;
      --pointer_;
    }
    return Flow::go_on;
  }

  // #relative-state
  Step relative_state(int c) {
    url_.scheme.assign(base_->scheme());
    special_ = url_.special();
    if (c == '/' || (special_ && c == '\\')) {
      state_ = State::relative_slash;
    } else {
      copy_authority(url_, *base_);
      copy_path(url_, *base_);
      copy_query(url_, *base_);
      if (c == '?') {
        start_query();
      } else if (c == '#') {
        start_fragment();
      } else if (c != kEof) {
        url_.has_query = false;
        url_.query.clear();
        shorten_path(url_);
        state_ = State::path;
        --pointer_;
      }
    }
    return Flow::go_on;
  }

  // #relative-slash-state
  Step relative_slash_state(int c) {
    if (special_ && (c == '/' || c == '\\')) {
      state_ = State::special_authority_ignore_slashes;
    } else if (c == '/') {
      state_ = State::authority;
    } else {
      copy_authority(url_, *base_);
      state_ = State::path;
      --pointer_;
    }
    return Flow::go_on;
  }

  // --- §4.4 authority: special authority slashes, special authority ignore slashes,
  // authority, host (hostname) and port states ------------------------------------------------

  // #special-authority-slashes-state
  Step special_authority_slashes_state(int c) {
    state_ = State::special_authority_ignore_slashes;
    if (c == '/' && remaining_starts_with('/')) {
      ++pointer_;
    } else {
      --pointer_;
    }
    return Flow::go_on;
  }

  // #special-authority-ignore-slashes-state
  Step special_authority_ignore_slashes_state(int c) {
    if (c != '/' && c != '\\') {
      state_ = State::authority;
      --pointer_;
    }
    return Flow::go_on;
  }

  // #authority-state: collects the userinfo up to the last "@" (percent-encoded with the
  // userinfo percent-encode set of §1.3), then goes back to the start of the host.
  Step authority_state(int c) {
    if (c == '@') {
      if (at_sign_seen_) buffer_.insert(0, "%40");
      at_sign_seen_ = true;
      for (std::size_t i = 0; i < buffer_.size(); ++i) {
        if (buffer_[i] == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        percent_encode_append(password_token_seen_ ? url_.password : url_.username,
                              std::string_view(buffer_).substr(i, 1), EncodeSet::userinfo);
      }
      buffer_.clear();
    } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
      if (at_sign_seen_ && buffer_.empty()) return std::unexpected(reason::empty_host);
      state_ = State::host;
      // The host state would read the buffer's code points again, one run up to this one, and
      // end here: without ":" or brackets among them it gets the same buffer, so go straight on.
      bool colon_or_bracket = false;
      for (char byte : buffer_) colon_or_bracket |= byte == ':' || byte == '[' || byte == ']';
      if (!colon_or_bracket) return host_state(c);
      pointer_ -= std::ptrdiff_t(buffer_.size()) + 1;
      buffer_.clear();
    } else {
      buffer_.append(take_run(stop::at_sign | stop::slash | stop::question_mark |
                              stop::number_sign | backslash_if_special()));
    }
    return Flow::go_on;
  }

  // #host-state (and #hostname-state)
  Step host_state(int c) {
    if (c == ':' && !inside_brackets_) {
      if (buffer_.empty()) return std::unexpected(reason::empty_host);
      if (state_override_ == Override::hostname) return std::unexpected(reason::invalid_port);
      if (auto set = set_host_from_buffer(special_); !set) return std::unexpected(set.error());
      buffer_.clear();
      state_ = State::port;
    } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
      --pointer_;
      if (special_ && buffer_.empty()) return std::unexpected(reason::empty_host);
      if (override_ && buffer_.empty() &&
          (!url_.username.empty() || !url_.password.empty() || url_.port != -1)) {
        return Flow::stop;
      }
      if (auto set = set_host_from_buffer(special_); !set) return std::unexpected(set.error());
      buffer_.clear();
      state_ = State::path_start;
      if (override_) return Flow::stop;
    } else {
      if (c == '[') inside_brackets_ = true;
      if (c == ']') inside_brackets_ = false;
      if (c == '[' || c == ']' || c == ':') {
        buffer_.push_back(char(c));
      } else {
        buffer_.append(take_run(stop::colon | stop::bracket | stop::slash | stop::question_mark |
                                stop::number_sign | backslash_if_special()));
      }
    }
    return Flow::go_on;
  }

  // #port-state: the scheme's default port (§4.2 #default-port) is not kept.
  Step port_state(int c) {
    if (is_digit(c)) {
      buffer_.push_back(char(c));
    } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\') ||
               override_) {
      if (!buffer_.empty()) {
        unsigned long value = 0;
        for (char digit : buffer_) {
          value = value * 10 + unsigned(digit - '0');
          if (value > 65535) return std::unexpected(reason::invalid_port);
        }
        url_.port = int(value) == default_port(url_.scheme) ? -1 : int(value);
        buffer_.clear();
        if (override_) return Flow::stop;
      }
      if (override_) return std::unexpected(reason::invalid_port);
      state_ = State::path_start;
      --pointer_;
    } else {
      return std::unexpected(reason::invalid_port);
    }
    return Flow::go_on;
  }

  // --- §4.4 file URLs: file, file slash and file host states ---------------------------------

  // #file-state
  Step file_state(int c) {
    url_.scheme = "file";
    special_ = true;
    url_.has_host = true;
    url_.host_kind = HostKind::empty;
    url_.host.clear();
    if (c == '/' || c == '\\') {
      state_ = State::file_slash;
    } else if (base_ && base_->scheme() == "file") {
      url_.has_host = base_->has_host();
      url_.host_kind = base_->host_kind();
      url_.host.assign(base_->hostname());
      copy_path(url_, *base_);
      copy_query(url_, *base_);
      if (c == '?') {
        start_query();
      } else if (c == '#') {
        start_fragment();
      } else if (c != kEof) {
        url_.has_query = false;
        url_.query.clear();
        if (!starts_with_windows_drive_letter(remaining_from_pointer())) {
          shorten_path(url_);
        } else {
          url_.path.clear();
          url_.segments = 0;
        }
        state_ = State::path;
        --pointer_;
      }
    } else {
      state_ = State::path;
      --pointer_;
    }
    return Flow::go_on;
  }

  // #file-slash-state
  Step file_slash_state(int c) {
    if (c == '/' || c == '\\') {
      state_ = State::file_host;
      return Flow::go_on;
    }
    if (base_ && base_->scheme() == "file") {
      url_.has_host = base_->has_host();
      url_.host_kind = base_->host_kind();
      url_.host.assign(base_->hostname());
      if (!starts_with_windows_drive_letter(remaining_from_pointer()) &&
          !base_->has_opaque_path()) {
        const std::string_view base_path = base_->pathname();
        const std::size_t end = base_path.find('/', 1);
        const std::string_view first =
            base_path.empty()
                ? base_path
                : base_path.substr(
                      1, end == std::string_view::npos ? std::string_view::npos : end - 1);
        if (is_normalized_windows_drive_letter(first)) append_segment(url_, first);
      }
    }
    state_ = State::path;
    --pointer_;
    return Flow::go_on;
  }

  // #file-host-state: "localhost" becomes the empty host.
  Step file_host_state(int c) {
    if (c != kEof && c != '/' && c != '\\' && c != '?' && c != '#') {
      buffer_.append(
          take_run(stop::slash | stop::backslash | stop::question_mark | stop::number_sign));
      return Flow::go_on;
    }
    --pointer_;
    if (!override_ && is_windows_drive_letter(buffer_)) {
      state_ = State::path;  // the buffer is kept and becomes the first segment
    } else if (buffer_.empty()) {
      url_.has_host = true;
      url_.host_kind = HostKind::empty;
      url_.host.clear();
      if (override_) return Flow::stop;
      state_ = State::path_start;
    } else {
      if (auto set = set_host_from_buffer(true); !set) return std::unexpected(set.error());
      if (url_.host == "localhost") {
        url_.host.clear();
        url_.host_kind = HostKind::empty;
      }
      if (override_) return Flow::stop;
      buffer_.clear();
      state_ = State::path_start;
    }
    return Flow::go_on;
  }

  // --- §4.4 paths: path start, path and opaque path states -----------------------------------

  // #path-start-state
  Step path_start_state(int c) {
    if (special_) {
      state_ = State::path;
      if (c != '/' && c != '\\') --pointer_;
    } else if (!override_ && c == '?') {
      start_query();
    } else if (!override_ && c == '#') {
      start_fragment();
    } else if (c != kEof) {
      state_ = State::path;
      if (c != '/') --pointer_;
    } else if (override_ && !url_.has_host) {
      append_segment(url_, {});
    }
    return Flow::go_on;
  }

  // #path-state: segments are percent-encoded with the path percent-encode set (§1.3); "." and
  // ".." segments (§4.2) are resolved as they end.
  // The state moves the pointer on by itself from one segment to the next, rather than through
  // the main loop for every "/".
  Step path_state(int c) {
    const std::uint8_t stops = stop::slash | backslash_if_special() |
                               (override_ ? 0 : stop::question_mark | stop::number_sign);
    for (;;) {
      if (c == kEof || (kStops[std::size_t(c)] & stops)) {
        const bool slash = c == '/' || c == '\\';  // a backslash only stops a special URL's path
        end_segment(slash);
        if (c == '?') start_query();
        if (c == '#') start_fragment();
        if (!slash) return Flow::go_on;
      } else {
        if (!segment_open_) {  // the segment is written straight into the path
          url_.path.push_back('/');
          segment_begin_ = url_.path.size();
          segment_open_ = true;
          url_.path.append(buffer_);
          buffer_.clear();
        }
        append_encoded_run(url_.path, stops, EncodeSet::path);
      }
      if (pointer_ + 1 >= n_) return Flow::go_on;  // the main loop brings the end of the input
      c = static_cast<unsigned char>(input_[std::size_t(++pointer_)]);
    }
  }

  // The steps of the path state at the end of a segment: the segment is the open one at the end of
  // the path, or else the buffer (empty, or a Windows drive letter kept by the file host state).
  void end_segment(bool slash) {
    const std::string_view segment = segment_open_
                                         ? std::string_view(url_.path).substr(segment_begin_)
                                         : std::string_view(buffer_);
    const bool double_dot = is_double_dot(segment);
    if (double_dot || is_single_dot(segment)) {
      if (segment_open_) url_.path.resize(segment_begin_ - 1);
      if (double_dot) shorten_path(url_);
      if (!slash) append_segment(url_, {});
    } else {
      const bool drive_letter =
          is_windows_drive_letter(segment) && url_.segments == 0 && url_.scheme == "file";
      if (segment_open_) {
        if (drive_letter) url_.path[segment_begin_ + 1] = ':';
        ++url_.segments;
      } else {
        if (drive_letter) buffer_[1] = ':';
        append_segment(url_, buffer_);
      }
    }
    segment_open_ = false;
    buffer_.clear();
  }

  // #cannot-be-a-base-url-path-state (the opaque path state): the C0 control percent-encode
  // set, and a space before "?" or "#" is encoded so that it is not trimmed away later.
  Step opaque_path_state(int c) {
    if (c == '?') {
      start_query();
    } else if (c == '#') {
      start_fragment();
    } else if (c == ' ') {
      const bool before_query_or_fragment =
          remaining_starts_with('?') || remaining_starts_with('#');
      url_.path.append(before_query_or_fragment ? "%20" : " ");
    } else if (c != kEof) {
      append_encoded_run(url_.path, stop::question_mark | stop::number_sign | stop::space,
                         EncodeSet::c0_control);
    }
    return Flow::go_on;
  }

  // --- §4.4 query and fragment states ------------------------------------------------------

  // #query-state: the special-query percent-encode set for special schemes, else the query one
  // (§1.3). The input is UTF-8 already, the only encoding this parser supports.
  Step query_state(int c) {
    if ((!override_ && c == '#') || c == kEof) {
      if (c == '#') start_fragment();
    } else {
      append_encoded_run(url_.query, override_ ? 0 : stop::number_sign,
                         special_ ? EncodeSet::special_query : EncodeSet::query);
    }
    return Flow::go_on;
  }

  // #fragment-state: the fragment percent-encode set (§1.3).
  Step fragment_state(int c) {
    if (c != kEof) append_encoded_run(url_.fragment, 0, EncodeSet::fragment);
    return Flow::go_on;
  }

  const std::string_view input_;
  const std::ptrdiff_t n_;
  const Url* const base_;
  UrlRecord& url_;
  std::string& buffer_;
  const Override state_override_;
  const bool override_;
  bool special_;
  State state_;
  std::ptrdiff_t pointer_ = 0;
  bool at_sign_seen_ = false, inside_brackets_ = false, password_token_seen_ = false;
  bool segment_open_ = false;      // the path ends in the segment that the path state is writing
  std::size_t segment_begin_ = 0;  // where that segment starts in the path
};

}  // namespace

std::expected<void, ParseError> basic_parse(std::string_view raw, const Url* base, UrlRecord& url,
                                            Override state_override) {
  thread_local std::string scratch;
  thread_local std::string buffer;
  const std::string_view input = preprocess(raw, state_override == Override::none, scratch);
  buffer.clear();
  return BasicParser(input, base, url, state_override, buffer).run();
}

}  // namespace url::detail
