#include "toolkit/ipc/json_parse.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace toolkit::ipc {
namespace {

using Json = nlohmann::json;

class Parser {
 public:
  Parser(std::string_view text, ParseOptions options)
      : p_(text.data()), begin_(text.data()), end_(p_ + text.size()), options_(options) {}

  // One string from the start of the text, which begins with its quote.
  bool parse_string_value(std::string& out) { return parse_string(out); }

  std::expected<Json, JsonError> parse() {
    Json value;
    skip_space();
    if (!parse_value(value, 0)) return std::unexpected(std::move(error_));
    skip_space();
    if (p_ != end_) {
      fail("unexpected text after the value");
      return std::unexpected(std::move(error_));
    }
    return value;
  }

 private:
  bool fail(const char* reason) {
    if (error_.reason.empty()) error_ = {static_cast<std::size_t>(p_ - begin_), reason};
    return false;
  }

  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::string_view(p_, word.size()) != word) {
      return fail("invalid literal");
    }
    p_ += word.size();
    return true;
  }

  bool parse_value(Json& out, std::size_t depth) {
    if (p_ == end_) return fail("unexpected end of text");
    switch (*p_) {
      case '{':
        return parse_object(out, depth + 1);
      case '[':
        return parse_array(out, depth + 1);
      case '"': {
        std::string text;
        if (!parse_string(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't':
        out = true;
        return literal("true");
      case 'f':
        out = false;
        return literal("false");
      case 'n':
        out = nullptr;
        return literal("null");
      default:
        return parse_number(out);
    }
  }

  bool parse_array(Json& out, std::size_t depth) {
    if (depth > kMaxJsonDepth) return fail("nested too deeply");
    ++p_;  // '['
    skip_space();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      out = Json::array();
      return true;
    }
    // With byte arrays on, the elements are first read as bytes; an array that turns out to hold
    // something else goes on as JSON values from where the bytes ended.
    bool element_read = false;
    if (options_.byte_arrays) {
      std::vector<std::uint8_t> bytes;
      if (const char* done = read_byte_run(bytes); done != nullptr) {
        p_ = done;
        if (p_ != end_ && *p_ == ']') {
          ++p_;
          out = Json::binary(std::move(bytes), kByteArraySubtype);
          return true;
        }
        out = Json::array();
        auto& elements = out.get_ref<Json::array_t&>();
        elements.reserve(bytes.size() + 1);
        for (const std::uint8_t byte : bytes) elements.emplace_back(std::uint64_t{byte});
        element_read = true;
      }
    }
    if (!element_read) out = Json::array();
    auto& elements = out.get_ref<Json::array_t&>();
    while (true) {
      if (element_read) {
        element_read = false;
      } else if (!read_plain_integers(elements)) {
        skip_space();
        Json element;
        if (!parse_value(element, depth)) return false;
        elements.push_back(std::move(element));
        skip_space();
      }
      if (p_ == end_) return fail("unexpected end of text in an array");
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return fail("expected ',' or ']'");
      ++p_;
    }
  }

  // The fast path for a byte payload: reads elements that are plain non-negative integers of at
  // most 19 digits (no sign, fraction, exponent or leading zero), each with the blanks around it,
  // as long as one follows another, and stops before the ',' or ']' after the last one it read.
  // False when the next element is not such an integer (nothing is consumed then).
  bool read_plain_integers(Json::array_t& elements) {
    const char* p = p_;
    bool reserved = !elements.empty();
    const char* done = nullptr;  // just after the last element read, and its trailing blanks
    while (true) {
      std::uint64_t value;
      const char* next = read_compact_byte(p, value);
      if (next == nullptr) next = read_plain_integer(p, value);
      if (next == nullptr) break;
      if (!reserved) {
        reserve_for_elements(elements, p);
        reserved = true;
      }
      elements.emplace_back(value);
      done = next;
      if (next == end_ || *next != ',') break;
      p = next + 1;
    }
    if (done == nullptr) return false;
    p_ = done;
    return true;
  }

  // Reads elements from p_ on that are plain integers from 0 to 255, each with the blanks around
  // it, as long as one follows another, straight into `bytes`. Returns the position after the
  // last one and its trailing blanks (at a ',' that no byte follows, at ']' or at whatever else
  // came), or null when the first element is no such integer. p_ is left alone.
  const char* read_byte_run(std::vector<std::uint8_t>& bytes) const {
    // Every element but the last takes at least two bytes before the first ']', and the last one
    // at least one: the reservation never exceeds half of that stretch. What is reserved but not
    // written is never touched, so a generous bound costs address space, not memory.
    const void* bracket = std::memchr(p_, ']', static_cast<std::size_t>(end_ - p_));
    const auto stretch = static_cast<std::size_t>(
        (bracket != nullptr ? static_cast<const char*>(bracket) : end_) - p_);
    bytes.reserve(stretch / 2 + 1);
    const char* p = p_;
    const char* done = nullptr;
    while (true) {
      std::uint64_t value;
      const char* next = read_compact_byte(p, value);
      if (next == nullptr) next = read_plain_integer(p, value);
      if (next == nullptr || value > 255) break;
      bytes.push_back(static_cast<std::uint8_t>(value));
      done = next;
      if (next == end_ || *next != ',') break;
      p = next + 1;
    }
    return done;
  }

  // The common shape of a byte payload, "d", "dd" or "ddd" straight before a ',' or ']', read
  // from one 4-byte load without a branch on the number of digits. Returns the position of that
  // ',' or ']', or null for any other shape (the careful reader below decides then).
  const char* read_compact_byte(const char* p, std::uint64_t& value) const {
    if (end_ - p < 4) return nullptr;
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    word = little_endian(word);
    // A byte is a digit when its high nibble is 3, also after adding 6 (which carries '9' into
    // the next nibble but not '0' to '9'); carries leaving a non-digit don't matter, since only
    // the digits before the first non-digit are used.
    const std::uint32_t not_digit =
        ((word & 0xF0F0F0F0u) ^ 0x30303030u) | (((word + 0x06060606u) & 0xF0F0F0F0u) ^ 0x30303030u);
    const unsigned length = not_digit == 0 ? 4u : unsigned(std::countr_zero(not_digit)) / 8;
    if (length == 0 || length == 4) return nullptr;
    if (length > 1 && p[0] == '0') return nullptr;
    const char after = p[length];
    if (after != ',' && after != ']') return nullptr;
    const std::uint32_t d0 = word & 0x0F, d1 = (word >> 8) & 0x0F, d2 = (word >> 16) & 0x0F;
    const std::uint32_t by_length[4] = {0, d0, d0 * 10 + d1, d0 * 100 + d1 * 10 + d2};
    value = by_length[length];
    return p + length;
  }

  // One plain integer element with the blanks around it; returns the position after them, or
  // null when the element is no plain integer.
  const char* read_plain_integer(const char* p, std::uint64_t& value) const {
    while (p != end_ && is_blank(*p)) ++p;
    const char* digits = p;
    std::uint64_t v = 0;
    while (p != end_ && *p >= '0' && *p <= '9' && p - digits < 20) {
      v = v * 10 + static_cast<unsigned>(*p++ - '0');
    }
    const auto length = p - digits;
    if (length == 0 || length > 19 || (length > 1 && *digits == '0') ||
        (p != end_ && (*p == '.' || *p == 'e' || *p == 'E'))) {
      return nullptr;
    }
    while (p != end_ && is_blank(*p)) ++p;
    value = v;
    return p;
  }

  // Makes room in a new array for one element more than there are commas between its first
  // element, at `p`, and the first '[', ']', '{' or '"' after it: the element count of an array
  // of numbers. Never more than one element for two bytes of that stretch, which every valid
  // element takes, so that a run of bare commas reserves no more than valid text would. Each
  // array scans a stretch that no other array scans, so the whole stays linear.
  void reserve_for_elements(Json::array_t& elements, const char* p) const {
    const char* const start = p;
    std::size_t commas = 0;
    for (; end_ - p >= 8; p += 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      word = little_endian(word);
      const std::uint64_t stops = bytes_equal(word, '[') | bytes_equal(word, ']') |
                                  bytes_equal(word, '{') | bytes_equal(word, '"');
      std::uint64_t comma_bytes = bytes_equal(word, ',');
      if (stops != 0) {
        const int stop_bit = std::countr_zero(stops);
        comma_bytes &= (std::uint64_t(1) << stop_bit) - 1;  // the bytes before the stop
        commas += unsigned(std::popcount(comma_bytes));
        p += stop_bit / 8;
        break;
      }
      commas += unsigned(std::popcount(comma_bytes));
    }
    if (end_ - p < 8) {
      for (; p != end_ && *p != '[' && *p != ']' && *p != '{' && *p != '"'; ++p) {
        commas += *p == ',';
      }
    }
    const auto stretch = static_cast<std::size_t>(p - start);
    elements.reserve(std::min(commas + 1, stretch / 2 + 1));
  }

  // The bytes of `word` equal to `c` have their high bit set in the result; all other bits are
  // clear. Exact: no carry crosses a byte.
  static std::uint64_t bytes_equal(std::uint64_t word, unsigned char c) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t t = word ^ (0x0101010101010101ull * c);
    return ~(((t & kLow7) + kLow7) | t) & ~kLow7;
  }

  // A word loaded from text, with its first byte lowest.
  template <class Word>
  static Word little_endian(Word word) {
    if constexpr (std::endian::native == std::endian::big) return std::byteswap(word);
    return word;
  }

  static bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

  bool parse_object(Json& out, std::size_t depth) {
    if (depth > kMaxJsonDepth) return fail("nested too deeply");
    ++p_;  // '{'
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    skip_space();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    while (true) {
      skip_space();
      if (p_ == end_ || *p_ != '"') return fail("expected a key");
      const char* key_start = p_;
      std::string key;
      if (!parse_string(key)) return false;
      skip_space();
      if (p_ == end_ || *p_ != ':') return fail("expected ':'");
      ++p_;
      skip_space();
      Json value;
      if (!parse_value(value, depth)) return false;
      if (!members.emplace(std::move(key), std::move(value)).second) {
        p_ = key_start;
        return fail("duplicate key");
      }
      skip_space();
      if (p_ == end_) return fail("unexpected end of text in an object");
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      return fail("expected ',' or '}'");
    }
  }

  bool parse_number(Json& out) {
    const char* start = p_;
    const bool negative = p_ != end_ && *p_ == '-';
    if (negative) ++p_;
    auto digits = [&] {
      const char* from = p_;
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      return p_ - from;
    };
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return fail("invalid value");
    if (*p_ == '0') {
      ++p_;
      if (p_ != end_ && *p_ >= '0' && *p_ <= '9') return fail("leading zero in a number");
    } else {
      digits();
    }
    bool integer = true;
    if (p_ != end_ && *p_ == '.') {
      integer = false;
      ++p_;
      if (digits() == 0) return fail("expected a digit after '.'");
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integer = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (digits() == 0) return fail("expected a digit in the exponent");
    }
    if (integer) {
      if (negative) {
        std::int64_t value;
        if (std::from_chars(start, p_, value).ec == std::errc()) {
          out = value;
          return true;
        }
      } else {
        std::uint64_t value;
        if (std::from_chars(start, p_, value).ec == std::errc()) {
          out = value;
          return true;
        }
      }
      // Too large for 64 bits: a double, like other parsers of JSON text.
    }
    double value;
    const auto parsed = std::from_chars(start, p_, value);
    if (parsed.ec != std::errc() || !std::isfinite(value)) {
      p_ = start;
      return fail("number out of range");
    }
    out = value;
    return true;
  }

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool parse_hex4(std::uint32_t& out) {
    if (end_ - p_ < 4) return fail("incomplete \\u escape");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = hex_digit(p_[i]);
      if (d < 0) return fail("invalid \\u escape");
      out = out * 16 + static_cast<std::uint32_t>(d);
    }
    p_ += 4;
    return true;
  }

  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // One well-formed UTF-8 sequence (RFC 3629: no overlong forms, no surrogates, at most U+10FFFF).
  bool copy_utf8(std::string& out) {
    const auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
    const unsigned char lead = byte(0);
    std::ptrdiff_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return fail("ill-formed UTF-8");
    }
    if (end_ - p_ < length) return fail("ill-formed UTF-8");
    if (byte(1) < low || byte(1) > high) return fail("ill-formed UTF-8");
    for (std::ptrdiff_t i = 2; i < length; ++i) {
      if (byte(i) < 0x80 || byte(i) > 0xBF) return fail("ill-formed UTF-8");
    }
    out.append(p_, static_cast<std::size_t>(length));
    p_ += length;
    return true;
  }

  bool parse_string(std::string& out) {
    ++p_;  // '"'
    while (true) {
      const char* run = p_;
      while (p_ != end_) {
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++p_;
      }
      out.append(run, static_cast<std::size_t>(p_ - run));
      if (p_ == end_) return fail("unterminated string");
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return fail("control character in a string");
      if (c >= 0x80) {
        if (!copy_utf8(out)) return false;
        continue;
      }
      // An escape.
      ++p_;
      if (p_ == end_) return fail("unterminated string");
      switch (*p_++) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          std::uint32_t cp;
          if (!parse_hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("unpaired surrogate escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
              return fail("unpaired surrogate escape");
            }
            p_ += 2;
            if (!parse_hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail("unpaired surrogate escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          --p_;
          return fail("invalid escape");
      }
    }
  }

  friend class MemberFinder;

  const char* p_;
  const char* begin_;
  const char* end_;
  ParseOptions options_;
  JsonError error_{0, {}};
};

// Steps through an object's members up to one key. Values are stepped over by their brackets and
// quotes only; keys are read in full, so that an escaped key is found as well.
class MemberFinder {
 public:
  explicit MemberFinder(std::string_view text) : text_(text), parser_(text, {}) {}

  std::optional<std::size_t> find(std::size_t at, std::string_view key) {
    if (at > text_.size()) return std::nullopt;
    parser_.p_ = text_.data() + at;
    parser_.skip_space();
    if (!next_is('{')) return std::nullopt;
    ++parser_.p_;
    parser_.skip_space();
    if (next_is('}')) return std::nullopt;
    while (true) {
      parser_.skip_space();
      if (!next_is('"')) return std::nullopt;
      std::string name;
      if (!parser_.parse_string(name)) return std::nullopt;
      parser_.skip_space();
      if (!next_is(':')) return std::nullopt;
      ++parser_.p_;
      parser_.skip_space();
      if (name == key) return static_cast<std::size_t>(parser_.p_ - text_.data());
      if (!step_over_value()) return std::nullopt;
      parser_.skip_space();
      if (!next_is(',')) return std::nullopt;  // '}' (the key is not there) or not JSON
      ++parser_.p_;
    }
  }

 private:
  bool next_is(char c) const { return parser_.p_ != parser_.end_ && *parser_.p_ == c; }

  // Past one value: a string, a nested object or array (to its matching bracket), or a word or
  // number (to the next ',', '}' or ']').
  bool step_over_value() {
    const char*& p = parser_.p_;
    const char* const end = parser_.end_;
    std::size_t depth = 0;
    while (p != end) {
      const char c = *p;
      if (c == '"') {
        if (!step_over_string()) return false;
        if (depth == 0) return true;
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (depth == 0) return true;  // the end of the enclosing object
        if (--depth == 0) {
          ++p;
          return true;
        }
      } else if (c == ',' && depth == 0) {
        return true;
      }
      ++p;
    }
    return false;
  }

  // Past a string, from its opening quote: to the first quote that no backslash escapes.
  bool step_over_string() {
    const char*& p = parser_.p_;
    const char* const end = parser_.end_;
    ++p;
    while (true) {
      const auto* quote =
          static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
      if (quote == nullptr) return false;
      std::size_t backslashes = 0;
      for (const char* b = quote; b != p && b[-1] == '\\'; --b) ++backslashes;
      p = quote + 1;
      if (backslashes % 2 == 0) return true;
    }
  }

  std::string_view text_;
  Parser parser_;
};

}  // namespace

std::optional<std::size_t> find_member(std::string_view text, std::size_t at,
                                       std::string_view key) {
  return MemberFinder(text).find(at, key);
}

std::optional<std::string> read_string_at(std::string_view text, std::size_t at) {
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  Parser parser(text.substr(at), {});
  std::string value;
  if (!parser.parse_string_value(value)) return std::nullopt;
  return value;
}

std::expected<nlohmann::json, JsonError> parse_json(std::string_view text, ParseOptions options) {
  return Parser(text, options).parse();
}

bool is_byte_array(const nlohmann::json& value) {
  return value.is_binary() && value.get_binary().has_subtype() &&
         value.get_binary().subtype() == kByteArraySubtype;
}

nlohmann::json plain_json(const nlohmann::json& value) {
  if (is_byte_array(value)) {
    Json elements = Json::array();
    auto& array = elements.get_ref<Json::array_t&>();
    array.reserve(value.get_binary().size());
    for (const std::uint8_t byte : value.get_binary()) array.emplace_back(std::uint64_t{byte});
    return elements;
  }
  if (value.is_array()) {
    Json elements = Json::array();
    auto& array = elements.get_ref<Json::array_t&>();
    array.reserve(value.size());
    for (const auto& element : value) array.push_back(plain_json(element));
    return elements;
  }
  if (value.is_object()) {
    Json members = Json::object();
    for (const auto& [key, member] : value.items()) members.emplace(key, plain_json(member));
    return members;
  }
  return value;
}

}  // namespace toolkit::ipc
