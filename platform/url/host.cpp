/*
 * Parses and serializes URL hosts following the URL Standard host parser, appending the serialized
 * form to a caller-supplied string. parse_host_into picks a path from the input. Bracketed text
 * goes through the IPv6 parser and serializer, and hosts of non-special schemes are checked for
 * forbidden host code points and percent-encoded. Special-scheme hosts are lower-cased directly
 * when plain ASCII, or else percent-decoded and run through UTS #46 using one process-wide ICU
 * UIDNA object. A resulting domain whose last label looks numeric is reparsed as IPv4 and replaced
 * by its dotted-decimal form, and on each failure path the output string is left at its original
 * length.
 */
#include "url/host.h"

#include <unicode/uidna.h>

#include <array>
#include <memory>

#include "url/percent_encode.h"

namespace url {
namespace {

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_hex(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char ascii_lower(char c) {
  // Adding 32 maps 'A'..'Z' onto 'a'..'z'; every other byte, including non-ASCII ones, passes
  // through unchanged.
  return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  // Only meaningful for a character is_ascii_hex accepted; letters of either case map to 10..15.
  return ascii_lower(c) - 'a' + 10;
}

// §3.2 "forbidden host code point" (#forbidden-host-code-point), ASCII only.
constexpr std::array<bool, 256> kForbiddenHostCodePoints = [] {
  std::array<bool, 256> table{};
  // The explicit length of 17 keeps the leading NUL in the view; a view built from the literal
  // alone would end before it.
  for (unsigned char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) table[c] = true;
  return table;
}();

// §3.2 "forbidden domain code point" (#forbidden-domain-code-point).
constexpr std::array<bool, 256> kForbiddenDomainCodePoints = [] {
  std::array<bool, 256> table = kForbiddenHostCodePoints;
  // Domains forbid all C0 controls, '%' and DEL on top of the host set.
  for (unsigned c = 0; c <= 0x1F; ++c) table[c] = true;
  table['%'] = table[0x7F] = true;
  return table;
}();

bool is_forbidden_domain_code_point(unsigned char c) {
  return kForbiddenDomainCodePoints[c];
}

// --- IPv4: URL Standard §3.5 Host parsing, §3.6 Host serializing ------------------------------

// §3.5 "IPv4 number parser" (#ipv4-number-parser); numbers that overflow saturate (they fail the
// range checks anyway).
std::expected<std::uint64_t, ParseError> parse_ipv4_number(std::string_view input) {
  // An empty part, as between the dots of "1..2", is not a number.
  if (input.empty()) return std::unexpected(reason::invalid_ipv4);
  unsigned radix = 10;
  // The prefix picks the radix: "0x" or "0X" is hex, any other leading '0' followed by more
  // characters is octal, so "010" is 8, "08" fails, and "0x" alone is 0 because the loop sees no
  // digits.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    unsigned digit;
    if (radix == 16 && is_ascii_hex(c)) {
      digit = unsigned(hex_value(c));
    } else if (radix == 10 && is_ascii_digit(c)) {
      digit = unsigned(c - '0');
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = unsigned(c - '0');
    } else {
      return std::unexpected(reason::invalid_ipv4);
    }
    // Once the value exceeds 2^40 it stops growing, which keeps the 64-bit value from overflowing;
    // any such value already fails the 2^32 limit in parse_ipv4.
    value = value > (std::uint64_t(1) << 40) ? value : value * radix + digit;
  }
  return value;
}

// §3.5 "ends in a number checker" (#ends-in-a-number-checker).
bool ends_in_a_number(std::string_view input) {
  // One trailing dot is dropped first, so "1.2.3.4." still ends in a number.
  if (!input.empty() && input.back() == '.') {
    input.remove_suffix(1);
    if (input.empty()) return false;  // the single empty part of "."
  }
  const std::size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // Every number the IPv4 number parser accepts starts with a digit ("0x" and "0" included).
  if (last.empty() || !is_ascii_digit(last[0])) return false;
  bool digits = true;
  for (char c : last) digits = digits && is_ascii_digit(c);
  // A last part such as "0x1f" is not all decimal digits but still parses, so it counts; "0xg"
  // starts with a digit yet fails the parse, so it does not.
  return digits || parse_ipv4_number(last).has_value();
}

// §3.5 "IPv4 parser" (#concept-ipv4-parser).
std::expected<std::uint32_t, ParseError> parse_ipv4(std::string_view input) {
  // As in ends_in_a_number, one trailing dot is ignored.
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  while (true) {
    const std::size_t dot = input.find('.');
    const std::string_view part = input.substr(0, dot);
    // Checked before parsing the part, so "1.2.3.4.5" fails on reaching the fifth part.
    if (count == 4) return std::unexpected(reason::invalid_ipv4);
    auto number = parse_ipv4_number(part);
    if (!number) return std::unexpected(number.error());
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    input.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::unexpected(reason::invalid_ipv4);
  }
  // The last number fills all remaining bytes: with count parts it must be below 256^(5 - count),
  // e.g. below 2^32 for one part and below 256 for four.
  if (numbers[count - 1] >= (std::uint64_t(1) << (8 * (5 - count)))) {
    return std::unexpected(reason::invalid_ipv4);
  }
  std::uint64_t address = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

// §3.6 "IPv4 serializer" (#concept-ipv4-serializer).
void serialize_ipv4(std::uint32_t address, std::string& out) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift) out.push_back('.');
  }
}

// --- IPv6: URL Standard §3.5 Host parsing, §3.6 Host serializing ------------------------------

// §3.5 "IPv6 parser" (#concept-ipv6-parser).

std::expected<std::array<std::uint16_t, 8>, ParseError> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0, pointer = 0;
  int compress = -1;
  // Returns -1 past the end as the end-of-input marker, so every lookahead is bounds-checked by
  // this one helper.
  auto at = [&](std::size_t i) -> int { return i < input.size() ? (unsigned char)input[i] : -1; };
  const auto fail = std::unexpected(reason::invalid_ipv6);
  // A leading "::" starts compression at piece 1; a lone leading ':' fails.
  if (at(0) == ':') {
    if (at(1) != ':') return fail;
    pointer = 2;
    compress = int(++piece);
  }
  while (at(pointer) != -1) {
    if (piece == 8) return fail;
    if (at(pointer) == ':') {
      if (compress != -1) return fail;
      ++pointer;
      // compress records the piece index just after the "::"; the pieces collected after it are
      // shifted to the end once parsing finishes.
      compress = int(++piece);
      continue;
    }
    unsigned value = 0, length = 0;
    // At most four hex digits make one piece; a fifth digit is left at pointer and then fails as
    // an unexpected character.
    while (length < 4 && at(pointer) != -1 && is_ascii_hex(char(at(pointer)))) {
      value = value * 16 + unsigned(hex_value(char(at(pointer))));
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      if (length == 0) return fail;
      // A '.' means the digits just read began an embedded IPv4 address, so the pointer is rewound
      // to reparse them as decimal.
      pointer -= length;
      // The embedded address fills two pieces, so it may start no later than piece 6.
      if (piece > 6) return fail;
      int numbers_seen = 0;
      while (at(pointer) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return fail;
          }
        }
        if (at(pointer) == -1 || !is_ascii_digit(char(at(pointer)))) return fail;
        while (at(pointer) != -1 && is_ascii_digit(char(at(pointer)))) {
          const int number = at(pointer) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A leading zero followed by more digits, as in "01", fails.
            return fail;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return fail;
          ++pointer;
        }
        // Two decimal numbers fill one 16-bit piece, high byte first; piece advances after the
        // second and after the fourth.
        address[piece] = std::uint16_t(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return fail;
      break;
    } else if (at(pointer) == ':') {
      ++pointer;
      // A single ':' at the very end fails.
      if (at(pointer) == -1) return fail;
    } else if (at(pointer) != -1) {
      return fail;
    }
    address[piece++] = std::uint16_t(value);
  }
  if (compress != -1) {
    // Example "::1": compress is 1, piece is 2 and address[1] is 1; one swap moves it into
    // address[7], giving 0:0:0:0:0:0:0:1.
    std::size_t swaps = piece - std::size_t(compress);
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[std::size_t(compress) + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    // Without "::" all eight pieces must have been given.
    return fail;
  }
  return address;
}

// §3.6 "IPv6 serializer" (#concept-ipv6-serializer).
void serialize_ipv6(const std::array<std::uint16_t, 8>& address, std::string& out) {
  // The first longest run of two or more zero pieces is compressed.
  int compress = -1, best = 1;
  // Starting best at 1 means a lone zero piece is never compressed, and the strict '>' keeps the
  // first of equally long runs.
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('[');
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    // Skips the remaining pieces of the compressed zero run.
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      // The previous piece already wrote its ':' separator, so one more is enough unless the run
      // starts the address.
      out.append(i == 0 ? "::" : ":");
      ignore0 = true;
      continue;
    }
    const unsigned piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 15;
      // Leading zero digits are dropped, but a zero piece still prints a single "0".
      if (digit || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
}

// --- domains: URL Standard §3.3 IDNA ----------------------------------------------------------

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

const UIDNA* uts46() {
  // Opened once on first use; if opening fails the instance stays null for the whole process and
  // domain_to_ascii_into reports invalid_idna on each non-ASCII domain.
  static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? idna : nullptr);
  }();
  return instance.get();
}

// Errors that the URL Standard's options switch off: CheckHyphens and VerifyDnsLength are false.
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// An ASCII domain is only lower-cased; anything else goes through UTS #46.
bool needs_uts46(std::string_view domain) {
  for (char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// §3.3 "domain to ASCII" (#concept-domain-to-ascii) with beStrict false, then the forbidden domain
// code point check of §3.5 host parser step 7.
std::expected<void, ParseError> domain_to_ascii_into(std::string_view domain, std::string& out) {
  const std::size_t begin = out.size();
  // An ASCII domain skips ICU: it is lower-cased as it is appended while forbidden code points are
  // noted, and on any hit the appended text is removed again.
  if (!needs_uts46(domain)) {  // lower-cased only
    if (domain.empty()) return std::unexpected(reason::invalid_idna);
    out.resize(begin + domain.size());
    bool forbidden = false;
    for (std::size_t i = 0; i < domain.size(); ++i) {
      const auto c = static_cast<unsigned char>(domain[i]);
      forbidden |= kForbiddenDomainCodePoints[c];
      out[begin + i] = ascii_lower(char(c));
    }
    if (!forbidden) return {};
    out.resize(begin);
    return std::unexpected(reason::invalid_domain_character);
  }
  const UIDNA* idna = uts46();
  // ICU takes the length as int32_t, so longer input is refused before the cast.
  if (!idna || domain.size() > 0x7FFFFFFF) return std::unexpected(reason::invalid_idna);
  // Most results fit this 256-byte buffer; on U_BUFFER_OVERFLOW_ERROR ICU reports the needed
  // length and the call is repeated into a heap buffer of exactly that size, with info and status
  // reset.
  std::array<char, 256> stack;
  std::string heap;
  char* dest = stack.data();
  int32_t capacity = int32_t(stack.size());
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), int32_t(domain.size()), dest,
                                          capacity, &info, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    heap.resize(std::size_t(length));
    dest = heap.data();
    capacity = length;
    info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    length = uidna_nameToASCII_UTF8(idna, domain.data(), int32_t(domain.size()), dest, capacity,
                                    &info, &status);
  }
  // Any ICU failure, or any reported error outside the ignored set, fails before anything is
  // appended.
  if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) {
    return std::unexpected(reason::invalid_idna);
  }
  out.append(dest, std::size_t(length));
  // An empty ASCII result is rejected as well.
  if (out.size() == begin) return std::unexpected(reason::invalid_idna);
  // The ICU output is checked against the forbidden domain set, and removed from out again on a
  // hit.
  for (std::size_t i = begin; i < out.size(); ++i) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(out[i]))) {
      out.resize(begin);
      return std::unexpected(reason::invalid_domain_character);
    }
  }
  return {};
}

// The common case of the domain steps of the host parser, in one pass: an ASCII domain without
// "%" and without forbidden domain code points is only lower-cased (percent-decoding and UTS #46
// leave it as it is). Appends it and returns true; otherwise leaves `out` as it was.
bool append_plain_ascii_domain(std::string_view input, std::string& out) {
  const std::size_t begin = out.size();
  // Writes the lower-cased bytes before knowing whether the input is plain, then truncates back to
  // begin if any byte was non-ASCII or forbidden.
  out.resize(begin + input.size());
  bool plain = true;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    plain &= c < 0x80 && !kForbiddenDomainCodePoints[c];  // "%" is a forbidden one
    out[begin + i] = ascii_lower(char(c));
  }
  if (!plain) out.resize(begin);
  return plain;
}

}  // namespace

// URL Standard §3.2 Host miscellaneous: "forbidden host code point" (#forbidden-host-code-point).
bool is_forbidden_host_code_point(unsigned char c) {
  return kForbiddenHostCodePoints[c];
}

std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain) {
  std::string out;
  if (auto done = domain_to_ascii_into(domain, out); !done) return std::unexpected(done.error());
  return out;
}

// URL Standard §3.5 "host parser" (#concept-host-parser), with the "opaque-host parser"
// (#concept-opaque-host-parser) for schemes that are not special, and the host serializer of §3.6.
std::expected<HostKind, ParseError> parse_host_into(std::string_view input, bool special,
                                                    std::string& out) {
  if (!input.empty() && input.front() == '[') {
    // The brackets are stripped before IPv6 parsing, and the serializer writes its own.
    if (input.back() != ']' || input.size() < 2) return std::unexpected(reason::invalid_ipv6);
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    serialize_ipv6(*address, out);
    return HostKind::ipv6;
  }
  if (!special) {
    // The forbidden host set does not contain '%', so existing percent-escapes pass through, while
    // other bytes are percent-encoded with the C0 control set.
    for (char c : input) {
      if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
        return std::unexpected(reason::invalid_domain_character);
      }
    }
    percent_encode_append(out, input, EncodeSet::c0_control);
    return input.empty() ? HostKind::empty : HostKind::opaque;
  }
  // A special scheme needs a non-empty host.
  if (input.empty()) return std::unexpected(reason::empty_host);
  const std::size_t begin = out.size();
  if (!append_plain_ascii_domain(input, out)) {
    std::string decoded;
    std::string_view domain = input;
    // Decoding runs only when a '%' occurs; otherwise the input goes to domain_to_ascii_into as it
    // is.
    if (input.find('%') != std::string_view::npos) {
      decoded = percent_decode(input);
      domain = decoded;
    }
    if (auto done = domain_to_ascii_into(domain, out); !done) return std::unexpected(done.error());
  }
  // The view points into out, so parse_ipv4 must read it before out is truncated and the
  // dotted-decimal form is written in its place.
  const std::string_view ascii(out.data() + begin, out.size() - begin);
  // A domain ending in a number must then be a valid IPv4 address: "example.0x10" fails because
  // "example" is not a number.
  if (ends_in_a_number(ascii)) {
    auto address = parse_ipv4(ascii);
    out.resize(begin);
    if (!address) return std::unexpected(address.error());
    serialize_ipv4(*address, out);
    return HostKind::ipv4;
  }
  return HostKind::domain;
}

// Fills both the serialized text and the kind of a Host; on error only the ParseError is returned.
std::expected<Host, ParseError> parse_host(std::string_view input, bool special) {
  Host host;
  auto kind = parse_host_into(input, special, host.serialized);
  if (!kind) return std::unexpected(kind.error());
  host.kind = *kind;
  return host;
}

}  // namespace url
