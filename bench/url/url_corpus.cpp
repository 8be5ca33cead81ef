/*
 * Builds a deterministic corpus of URL strings for the parser benchmarks. A seeded splitmix64
 * generator drives small append helpers that produce paths, queries, fragments and ports from
 * fixed word tables; web_address, relative_reference and other_scheme combine these into whole
 * inputs, and generate_url_corpus chooses among them with one percentage draw per entry. Relative
 * entries also store an index into corpus_bases(). Every choice draws from one generator in a
 * fixed order, so a given seed always yields the same list, a smaller count yields a prefix of a
 * larger one, and changing any draw shifts every entry after it.
 */
#include "url_corpus.h"

#include <array>
#include <string_view>

namespace url_bench {
namespace {

// splitmix64: small, fast and the same on every platform and standard library.
class Random {
 public:
  // The seed only sets the initial state; the output depends solely on the seed and on how many
  // draws came before.
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // Each call moves the state forward by a fixed step and mixes the new state into the result,
    // so no two consecutive calls reuse a state.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number in [low, high].
  std::size_t between(std::size_t low, std::size_t high) {
    // Requires low <= high; e.g. between(16, 40) takes next() % 25 and adds 16, which gives 16 to
    // 40 inclusive.
    return low + std::size_t(next() % (high - low + 1));
  }
  // Consumes one draw; chance(30) is true when that draw modulo 100 falls between 0 and 29.
  bool chance(unsigned percent) { return next() % 100 < percent; }
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    // Consumes one draw and indexes the table modulo its size.
    return items[next() % N];
  }

 private:
  std::uint64_t state_;
};

using Words = std::array<std::string_view, 24>;

constexpr Words kWords = {"account",  "api",    "v2",      "products", "category", "images",
                          "static",   "assets", "users",   "orders",   "search",   "docs",
                          "blog",     "2024",   "12",      "item",     "details",  "cart",
                          "checkout", "label",  "printer", "settings", "reports",  "download"};
// Words with letters outside ASCII, which the parser percent-encodes in paths and queries.
constexpr std::array<std::string_view, 10> kUnicodeWords = {
    "müşteri", "sipariş",  "ürünler", "çiçek",   "ağaç",
    "gözlük",  "İstanbul", "straße",  "données", "東京"};
// Includes one mixed-case name, so host case mapping is part of the workload.
constexpr std::array<std::string_view, 12> kDomains = {
    "example.com",      "shop.example.net",  "cdn.example.org",  "mail.example.com",
    "example.com.tr",   "static.example.io", "api.example.dev",  "example.co.uk",
    "News.Example.COM", "www.example.de",    "docs.example.app", "files.example.cloud"};
// Internationalised names (some with capitals that UTS #46 maps) and their ASCII forms.
constexpr std::array<std::string_view, 12> kIdnDomains = {
    "müşteri.örnek.com.tr", "çiçekçi.example",     "ağaç-evi.com.tr", "bücher.de",
    "ÖRNEK.Türkiye.tr",     "straße.example",      "東京.example.jp", "пример.рф",
    "xn--mller-kva.de",     "xn--r8jz45g.example", "例え.テスト",     "café.example.fr"};
// The brackets are already included, so each entry can be appended directly as a host.
constexpr std::array<std::string_view, 10> kIpv6Hosts = {
    "[2001:db8:85a3::8a2e:370:7334]",
    "[::1]",
    "[fe80::1ff:fe23:4567:890a]",
    "[2001:0DB8:0000:0000:0000:0000:0000:0001]",
    "[::ffff:192.168.1.10]",
    "[2001:db8::]",
    "[2606:4700:4700::1111]",
    "[2a00:1450:4001:82b::200e]",
    "[0:0:0:0:0:0:0:1]",
    "[2001:db8:0:0:1:0:0:1]"};
constexpr std::array<std::string_view, 8> kIpv4Hosts = {"192.168.1.1", "10.0.0.254",  "127.0.0.1",
                                                        "172.16.5.4",  "8.8.8.8",     "0x7f.1",
                                                        "192.168.257", "203.0.113.77"};
// The empty entry leaves the path with no extension even when the extension draw succeeds.
constexpr std::array<std::string_view, 6> kExtensions = {".html", ".png", ".js",
                                                         ".css",  ".pdf", ""};
constexpr std::array<std::string_view, 12> kKeys = {"q",     "page", "sort", "utm_source",
                                                    "id",    "lang", "ref",  "filter",
                                                    "token", "from", "to",   "size"};

// The alphabet has exactly 64 characters, so next() % 64 covers all of them; exactly length
// characters are appended.
void append_token(Random& random, std::string& out, std::size_t length) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  for (std::size_t i = 0; i < length; ++i) out.push_back(kAlphabet[random.next() % 64]);
}

void append_segment(Random& random, std::string& out) {
  // A draw from 0 to 99 picks the segment shape: 60 a word, 12 two words joined by a hyphen, 8 a
  // number, 6 a non-ASCII word, 4 an encoded space, 3 a raw space, 3 a double-dot segment and 4 a
  // token of 16 to 40 characters.
  const unsigned kind = unsigned(random.next() % 100);
  if (kind < 60) {
    out.append(random.pick(kWords));
  } else if (kind < 72) {
    out.append(random.pick(kWords)).push_back('-');
    out.append(random.pick(kWords));
  } else if (kind < 80) {
    out.append(std::to_string(random.next() % 1000000));
  } else if (kind < 86) {
    out.append(random.pick(kUnicodeWords));
  } else if (kind < 90) {
    out.append(random.pick(kWords)).append("%20").append(random.pick(kWords));
  } else if (kind < 93) {
    out.append(random.pick(kWords)).push_back(' ');  // a space, encoded by the parser
    out.append(random.pick(kWords));
  } else if (kind < 96) {
    out.append("..");
  } else {
    append_token(random, out, random.between(16, 40));
  }
}

// Each segment begins with its own slash, so zero segments append nothing before the optional
// trailing slash.
void append_path(Random& random, std::string& out, std::size_t segments) {
  for (std::size_t i = 0; i < segments; ++i) {
    out.push_back('/');
    append_segment(random, out);
  }
  // An extension is added only after at least one segment, with a 50 percent chance, and one in
  // six of the choices is empty.
  if (segments > 0 && random.chance(50)) out.append(random.pick(kExtensions));
  // This draw also happens with zero segments, giving a bare "/" path.
  if (random.chance(15)) out.push_back('/');
}

// The question mark is always written; callers ask for at least one pair, and the separator is
// left off the first pair.
void append_query(Random& random, std::string& out, std::size_t pairs) {
  out.push_back('?');
  for (std::size_t i = 0; i < pairs; ++i) {
    if (i) out.push_back('&');
    out.append(random.pick(kKeys)).push_back('=');
    // Value shapes out of 100: 45 word, 15 number, 10 non-ASCII word, 8 plus-joined words, 5 word
    // and space and non-ASCII word, 5 encoded address, 3 quoted, 9 token of 24 to 160 characters.
    const unsigned kind = unsigned(random.next() % 100);
    if (kind < 45) {
      out.append(random.pick(kWords));
    } else if (kind < 60) {
      out.append(std::to_string(random.next() % 100000));
    } else if (kind < 70) {
      out.append(random.pick(kUnicodeWords));
    } else if (kind < 78) {
      out.append(random.pick(kWords)).push_back('+');
      out.append(random.pick(kWords));
    } else if (kind < 83) {
      out.append(random.pick(kWords)).push_back(' ');
      out.append(random.pick(kUnicodeWords));
    } else if (kind < 88) {
      // A percent-encoded absolute address used as the value, such as
      // https%3A%2F%2Fexample.com%2F.
      out.append("https%3A%2F%2F").append(random.pick(kDomains)).append("%2F");
    } else if (kind < 91) {
      out.append("\"").append(random.pick(kWords)).append("'");
    } else {
      append_token(random, out, random.between(24, 160));  // session tokens, signatures
    }
  }
}

void append_fragment(Random& random, std::string& out) {
  out.push_back('#');
  // Out of 10: six a word, two a slash-separated path, one a non-ASCII word, one containing a
  // space.
  const unsigned kind = unsigned(random.next() % 10);
  if (kind < 6) {
    out.append(random.pick(kWords));
  } else if (kind < 8) {
    out.append("/").append(random.pick(kWords)).append("/").append(random.pick(kWords));
  } else if (kind < 9) {
    out.append(random.pick(kUnicodeWords));
  } else {
    out.append("section ").append(random.pick(kWords));
  }
}

void append_port(Random& random, std::string& out) {
  static constexpr std::array<std::string_view, 6> kPorts = {":8080", ":443", ":8443",
                                                             ":3000", ":80",  ":65535"};
  out.append(random.pick(kPorts));
}

// An absolute web address around `host`.
std::string web_address(Random& random, std::string_view host, bool domain,
                        std::size_t max_segments, std::size_t max_pairs) {
  static constexpr std::array<std::string_view, 8> kSchemes = {
      "https://", "https://", "https://", "http://", "HTTPS://", "wss://", "ftp://", "https://"};
  std::string out(random.pick(kSchemes));
  if (random.chance(3)) out.append("user:p%40ss@");
  // The 30 percent draw is made only for domain hosts, so IP hosts never get a subdomain and also
  // consume one fewer draw.
  if (domain && random.chance(30)) {
    static constexpr std::array<std::string_view, 6> kSubdomains = {"www.", "m.",   "app.",
                                                                    "eu.",  "img.", "preview-42."};
    out.append(random.pick(kSubdomains));
  }
  out.append(host);
  if (random.chance(12)) append_port(random, out);
  // Ranges depend on the caller, e.g. 0 to 8 segments and 1 to 6 query pairs for ordinary
  // addresses; the query appears 55 percent of the time and the fragment 20 percent.
  append_path(random, out, random.between(0, max_segments));
  if (random.chance(55)) append_query(random, out, random.between(1, max_pairs));
  if (random.chance(20)) append_fragment(random, out);
  return out;
}

std::string relative_reference(Random& random) {
  std::string out;
  const unsigned kind = unsigned(random.next() % 10);
  if (kind < 3) {
    // append_path starts with its own slash, and erase(3, 1) removes it: "../" plus "/api/v2"
    // becomes "../api/v2".
    out.append("../");
    append_path(random, out, random.between(1, 5));
    out.erase(3, 1);
  } else if (kind < 6) {
    append_path(random, out, random.between(1, 8));
  } else if (kind < 7) {
    // Scheme-relative reference: a host and a path, with no scheme.
    out.append("//").append(random.pick(kDomains));
    append_path(random, out, random.between(1, 4));
  } else if (kind < 8) {
    // A bare file name such as cart.png, or just cart when the chosen extension is empty.
    out.append(random.pick(kWords)).append(random.pick(kExtensions));
  } else if (kind < 9) {
    // Query-only and fragment-only references return here, skipping the query and fragment draws
    // below.
    append_query(random, out, random.between(1, 4));
    return out;
  } else {
    append_fragment(random, out);
    return out;
  }
  // The other shapes may gain a query (40 percent) and then a fragment (15 percent).
  if (random.chance(40)) append_query(random, out, random.between(1, 5));
  if (random.chance(15)) append_fragment(random, out);
  return out;
}

std::string other_scheme(Random& random) {
  std::string out;
  // A single draw modulo 6 chooses one of six schemes with equal weight.
  switch (random.next() % 6) {
    case 0:
      out.append("mailto:").append(random.pick(kWords)).append("@").append(random.pick(kDomains));
      if (random.chance(50)) out.append("?subject=").append(random.pick(kUnicodeWords));
      break;
    case 1:
      out.append("data:text/plain;base64,");
      append_token(random, out, random.between(20, 120));
      break;
    case 2:
      out.append("file:///home/").append(random.pick(kWords));
      append_path(random, out, random.between(1, 6));
      break;
    case 3:
      out.append("file:///C:/Users/").append(random.pick(kWords));
      append_path(random, out, random.between(1, 4));
      break;
    case 4:
      out.append("blob:https://").append(random.pick(kDomains)).push_back('/');
      append_token(random, out, 36);
      break;
    default:
      out.append("urn:isbn:").append(std::to_string(random.next() % 10000000000ull));
      break;
  }
  return out;
}

}  // namespace

const std::vector<std::string>& corpus_bases() {
  // Built once; an entry's base index refers to a position in this list, so its order must match
  // how callers parse it.
  static const std::vector<std::string> bases = {
      "https://www.example.com/tr/urunler/kategori/index.html?sort=price",
      "https://müşteri.örnek.com.tr/hesap/siparişler/",
      "http://[2001:db8::7]:8080/api/v2/items/42",
      "file:///home/user/belgeler/rapor.pdf",
  };
  return bases;
}

std::vector<CorpusEntry> generate_url_corpus(std::size_t count, std::uint64_t seed) {
  Random random(seed);
  std::vector<CorpusEntry> corpus;
  corpus.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Out of 100: 40 ordinary addresses, 8 long ones with up to 40 segments and 20 pairs, 15
    // internationalised hosts, 8 IPv6, 6 IPv4, 17 relative references and 6 other schemes.
    const unsigned kind = unsigned(random.next() % 100);
    CorpusEntry entry;
    if (kind < 40) {
      entry.input = web_address(random, random.pick(kDomains), true, 8, 6);
    } else if (kind < 48) {
      entry.input = web_address(random, random.pick(kDomains), true, 40, 20);  // long ones
    } else if (kind < 63) {
      entry.input = web_address(random, random.pick(kIdnDomains), true, 8, 6);
    } else if (kind < 71) {
      entry.input = web_address(random, random.pick(kIpv6Hosts), false, 8, 6);
    } else if (kind < 77) {
      entry.input = web_address(random, random.pick(kIpv4Hosts), false, 8, 6);
    } else if (kind < 94) {
      entry.input = relative_reference(random);
      // The base index is drawn after the reference text, modulo the four bases, giving 0 to 3.
      entry.base = int(random.next() % corpus_bases().size());
    } else {
      entry.input = other_scheme(random);
    }
    corpus.push_back(std::move(entry));
  }
  return corpus;
}

}  // namespace url_bench
