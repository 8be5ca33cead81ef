/*
 * Converts a pattern string into a part list and a part list back into strings. PatternParser
 * reads the tokenizer's tokens with a cursor and gathers plain text in pending_. That text is
 * flushed as an encoded fixed-text part before each group part is added. add_part classifies each
 * group as a segment wildcard, a full wildcard or a custom regexp, and gives unnamed groups
 * numeric names. generate_regexp_string and generate_pattern_string walk the part list to build
 * the regular expression and a normalized pattern string, sharing the escape helpers.
 */
#include "url/url_pattern_parser.h"

#include <algorithm>

#include "url/url_pattern_tokenizer.h"
#include "url/utf8.h"

namespace url::pattern {
namespace {

// A custom regexp equal to this text is classified as a full wildcard, just like "*".
constexpr std::string_view kFullWildcard = ".*";

std::string_view modifier_text(Modifier modifier) {
  switch (modifier) {
    case Modifier::optional:
      return "?";
    case Modifier::zero_or_more:
      return "*";
    case Modifier::one_or_more:
      return "+";
    case Modifier::none:
      break;
  }
  return "";
}

// URL Pattern Standard §2.1 "Parsing pattern strings": "parse a pattern string"
// (https://urlpattern.spec.whatwg.org/#parse-a-pattern-string), from the token list of the
// tokenizer to the part list.
class PatternParser {
 public:
  // The segment wildcard text is computed once, because add_part compares each group's regexp
  // against it.
  PatternParser(const Options& options, EncodingCallback encode)
      : options_(options), encode_(encode), segment_wildcard_(segment_wildcard_regexp(options)) {}

  // Each loop iteration consumes one of four things: an optional character plus a name, regexp or
  // wildcard with a modifier; a plain or escaped character; a braced group; or the end token.
  std::expected<std::vector<Part>, PatternError> run(std::string_view input) {
    auto tokens = tokenize(input, TokenizePolicy::strict);
    if (!tokens) return std::unexpected(tokens.error());
    tokens_ = std::move(*tokens);
    while (index_ < tokens_.size()) {
      const Token* char_token = consume(TokenType::character);
      const Token* name_token = consume(TokenType::name);
      const Token* regexp_or_wildcard = consume_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard) {
        std::string prefix;
        if (char_token) prefix = char_token->value;
        // A preceding character becomes the group's prefix only when it is exactly the options'
        // prefix. With prefix '/', "/:id" gets prefix "/", while "-:id" puts "-" into the fixed
        // text.
        if (!prefix.empty() && (prefix.size() != 1 || prefix[0] != options_.prefix)) {
          pending_ += prefix;
          prefix.clear();
        }
        // Pending text is flushed first so that it comes before the group in the part list.
        if (auto done = flush_pending(); !done) return std::unexpected(done.error());
        const Token* modifier = consume_modifier();
        if (auto done = add_part(prefix, name_token, regexp_or_wildcard, "", modifier); !done) {
          return std::unexpected(done.error());
        }
        continue;
      }
      const Token* fixed = char_token ? char_token : consume(TokenType::escaped_char);
      if (fixed) {
        pending_ += fixed->value;
        continue;
      }
      // Inside braces come prefix text, an optional name and regexp or wildcard, and suffix text,
      // and a closing brace is required before the modifier.
      if (consume(TokenType::open)) {
        const std::string prefix = consume_text();
        name_token = consume(TokenType::name);
        regexp_or_wildcard = consume_regexp_or_wildcard(name_token);
        const std::string suffix = consume_text();
        if (!consume(TokenType::close)) return error("expected '}'");
        const Token* modifier = consume_modifier();
        if (auto done = add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier); !done) {
          return std::unexpected(done.error());
        }
        continue;
      }
      // Anything left at this point must be the end token.
      if (auto done = flush_pending(); !done) return std::unexpected(done.error());
      if (!consume(TokenType::end)) return error("unexpected character");
    }
    return std::move(parts_);
  }

 private:
  static std::unexpected<PatternError> error(const std::string& reason) {
    return std::unexpected(PatternError("invalid pattern: " + reason));
  }

  // Advances only when the type matches. The returned pointer stays valid because tokens_ is not
  // changed after tokenizing.
  const Token* consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  // An asterisk is a wildcard only when no name was read; after a name it is left for
  // consume_modifier, so ":a*" becomes a name with zero_or_more.
  const Token* consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = consume(TokenType::regexp);
    if (!name_token && !token) token = consume(TokenType::asterisk);
    return token;
  }
  const Token* consume_modifier() {
    const Token* token = consume(TokenType::other_modifier);
    return token ? token : consume(TokenType::asterisk);
  }
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* token = consume(TokenType::character);
      if (!token) token = consume(TokenType::escaped_char);
      if (!token) break;
      result += token->value;
    }
    return result;
  }

  // An empty buffer adds no part. On an encoding error, pending_ is kept and the error is
  // returned.
  std::expected<void, PatternError> flush_pending() {
    if (pending_.empty()) return {};
    auto encoded = encode_(pending_);
    if (!encoded) return std::unexpected(encoded.error());
    pending_.clear();
    parts_.push_back(Part{PartType::fixed_text, Modifier::none, std::move(*encoded), {}, {}, {}});
    return {};
  }

  std::expected<void, PatternError> add_part(const std::string& prefix, const Token* name_token,
                                             const Token* regexp_or_wildcard,
                                             const std::string& suffix,
                                             const Token* modifier_token) {
    Modifier modifier = Modifier::none;
    if (modifier_token) {
      // Any modifier other than "?" and "*" is treated as "+".
      modifier = modifier_token->value == "?"   ? Modifier::optional
                 : modifier_token->value == "*" ? Modifier::zero_or_more
                                                : Modifier::one_or_more;
    }
    // A braced group with only text and no modifier is plain text: "{abc}" merges "abc" into
    // pending_.
    if (!name_token && !regexp_or_wildcard && modifier == Modifier::none) {
      pending_ += prefix;
      return {};
    }
    if (auto done = flush_pending(); !done) return done;
    // A text-only group with a modifier becomes fixed text carrying that modifier; "{}?" adds
    // nothing.
    if (!name_token && !regexp_or_wildcard) {
      if (prefix.empty()) return {};
      auto encoded = encode_(prefix);
      if (!encoded) return std::unexpected(encoded.error());
      parts_.push_back(Part{PartType::fixed_text, modifier, std::move(*encoded), {}, {}, {}});
      return {};
    }
    std::string regexp_value;
    if (!regexp_or_wildcard) {
      regexp_value = segment_wildcard_;
    } else if (regexp_or_wildcard->type == TokenType::asterisk) {
      regexp_value = kFullWildcard;
    } else {
      regexp_value = regexp_or_wildcard->value;
    }
    // A regexp equal to the segment wildcard or the full wildcard is stored as that type with an
    // empty value. With delimiter '/', ":id([^/]+?)" becomes a segment wildcard.
    PartType type = PartType::regexp;
    if (regexp_value == segment_wildcard_) {
      type = PartType::segment_wildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcard) {
      type = PartType::full_wildcard;
      regexp_value.clear();
    }
    std::string name;
    if (name_token) {
      name = name_token->value;
    } else {
      // Unnamed groups get "0", "1" and so on; generate_pattern_string tells them apart from names
      // by their leading digit.
      name = std::to_string(next_numeric_name_++);
    }
    // Names are compared against all earlier parts, including fixed-text parts.
    for (const Part& part : parts_) {
      if (part.name == name) return error("duplicate group name '" + name + "'");
    }
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix) return std::unexpected(encoded_prefix.error());
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix) return std::unexpected(encoded_suffix.error());
    parts_.push_back(Part{type, modifier, std::move(regexp_value), std::move(name),
                          std::move(*encoded_prefix), std::move(*encoded_suffix)});
    return {};
  }

  Options options_;
  EncodingCallback encode_;
  std::string segment_wildcard_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::vector<Part> parts_;
  std::string pending_;
  unsigned next_numeric_name_ = 0;
};

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

char32_t first_code_point(std::string_view s) {
  char32_t cp;
  utf8::decode(s, 0, cp);
  return cp;
}

}  // namespace

std::expected<std::vector<Part>, PatternError> parse_pattern_string(std::string_view input,
                                                                    const Options& options,
                                                                    EncodingCallback encode) {
  return PatternParser(options, encode).run(input);
}

// §2.3 "escape a pattern string".
std::string escape_pattern_string(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    // Works byte by byte, which suits UTF-8 because every escaped character is ASCII: "a+b"
    // becomes "a\+b".
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// §2.2 "escape a regexp string".
std::string escape_regexp_string(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    // ".com" becomes "\.com".
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) {
      out.push_back('\\');
    }
    out.push_back(c);
  }
  return out;
}

// URL Pattern Standard "generate a segment wildcard regexp" (#generate-a-segment-wildcard-regexp).
std::string segment_wildcard_regexp(const Options& options) {
  // With delimiter '/', the result is "[^\/]+?"; a zero delimiter leaves the class with no member.
  std::string out = "[^";
  if (options.delimiter) out += escape_regexp_string(std::string_view(&options.delimiter, 1));
  out += "]+?";
  return out;
}

// §2.2 "Converting part lists to regular expressions": "generate a regular expression and name
// list" (https://urlpattern.spec.whatwg.org/#generate-a-regular-expression-and-name-list).
std::string generate_regexp_string(const std::vector<Part>& parts, const Options& options) {
  // The result is anchored with ^ and $. Groups use (R) for a single or optional group and
  // ((?:R)*) or ((?:R)+) for bare repeats. Prefixed or suffixed groups are wrapped in
  // (?:prefix(R)suffix). A repeated group captures the first R and every further suffix, prefix
  // and R, and zero_or_more makes the whole wrapper optional with "?".
  std::string result = "^";
  for (const Part& part : parts) {
    if (part.type == PartType::fixed_text) {
      if (part.modifier == Modifier::none) {
        result += escape_regexp_string(part.value);
      } else {
        result += "(?:" + escape_regexp_string(part.value) + ")";
        result += modifier_text(part.modifier);
      }
      continue;
    }
    std::string value = part.value;
    if (part.type == PartType::segment_wildcard) value = segment_wildcard_regexp(options);
    if (part.type == PartType::full_wildcard) value = kFullWildcard;
    const bool single = part.modifier == Modifier::none || part.modifier == Modifier::optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (single) {
        result += "(" + value + ")";
        result += modifier_text(part.modifier);
      } else {
        result += "((?:" + value + ")";
        result += modifier_text(part.modifier);
        result += ")";
      }
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    if (single) {
      result += "(?:" + prefix + "(" + value + ")" + suffix + ")";
      result += modifier_text(part.modifier);
      continue;
    }
    result += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*)" +
              suffix + ")";
    if (part.modifier == Modifier::zero_or_more) result += "?";
  }
  result += "$";
  return result;
}

// §2.3 "Converting part lists to pattern strings": "generate a pattern string"
// (https://urlpattern.spec.whatwg.org/#generate-a-pattern-string).
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options) {
  // Writes each part back in pattern syntax, adding braces only where the plain form would read
  // back as a different part list.
  std::string result;
  const std::string_view prefix_cp =
      options.prefix ? std::string_view(&options.prefix, 1) : std::string_view{};
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    if (part.type == PartType::fixed_text) {
      if (part.modifier == Modifier::none) {
        result += escape_pattern_string(part.value);
      } else {
        result += "{" + escape_pattern_string(part.value) + "}";
        result += modifier_text(part.modifier);
      }
      continue;
    }
    // Names starting with a digit are generated ones, so they are written without ":name".
    const bool custom_name = !is_ascii_digit(part.name[0]);
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != prefix_cp);
    // A named segment wildcard followed by text that starts with a name character, or by a
    // numbered group, needs braces, or re-parsing would absorb it: ":a" then "b" gives "{:a}b".
    if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard &&
        part.modifier == Modifier::none && next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::fixed_text) {
        needs_grouping =
            !next->value.empty() && is_valid_name_code_point(first_code_point(next->value), false);
      } else {
        needs_grouping = is_ascii_digit(next->name[0]);
      }
    }
    // Fixed text ending in the prefix character, followed by a part without a prefix, would
    // re-parse with that character as the prefix, so braces keep it apart.
    if (!needs_grouping && part.prefix.empty() && previous &&
        previous->type == PartType::fixed_text && !previous->value.empty() && options.prefix &&
        previous->value.back() == options.prefix) {
      needs_grouping = true;
    }
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    if (part.type == PartType::regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::segment_wildcard && !custom_name) {
      result += "(" + segment_wildcard_regexp(options) + ")";
    } else if (part.type == PartType::full_wildcard) {
      // "*" is written unless the wildcard is named, or it follows a plain non-fixed part with no
      // modifier and no braces, where "*" would read as that part's modifier: ":a" then an unnamed
      // full wildcard gives ":a(.*)".
      if (!custom_name &&
          (!previous || previous->type == PartType::fixed_text ||
           previous->modifier != Modifier::none || needs_grouping || !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(" + std::string(kFullWildcard) + ")";
      }
    }
    // escape_pattern_string leaves name characters alone, so the added backslash stops a suffix
    // such as "b" from being read into the name.
    if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false)) {
      result += "\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    result += modifier_text(part.modifier);
  }
  return result;
}

}  // namespace url::pattern
