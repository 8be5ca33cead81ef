/*
 * Splits a pattern string into tokens in one forward pass over its UTF-8 code points. `run` reads
 * the code point at `index_`, picks the token kind from it, and hands names and regexp groups to
 * `name` and `regexp`. Every token goes through `add`, which records it at `index_` and moves
 * `index_` on. `seek` decodes one code point and leaves the byte after it in `next_`, which
 * callers read back, so each read of `next_` belongs to the `seek` just before it. A malformed
 * construct becomes an invalid_char token under the lenient policy and ends the run with an error
 * under the strict one.
 */
#include "url/url_pattern_tokenizer.h"

#include <unicode/uchar.h>

#include "url/utf8.h"

// URL Pattern Standard §2.1 "Parsing pattern strings", its tokenizer
// (https://urlpattern.spec.whatwg.org/#tokenize).
namespace url::pattern {

// "is a valid name code point": IdentifierStart / IdentifierPart of ECMAScript.
bool is_valid_name_code_point(char32_t cp, bool first) {
  // '$' is accepted in any position and '_' at the start here; a later '_' passes through the
  // ASCII branch below, and a digit never starts a name, so ":1a" has no name.
  if (cp == '$' || (first && cp == '_')) return true;
  if (cp < 0x80) {
    const bool alpha = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    return first ? alpha : alpha || (cp >= '0' && cp <= '9') || cp == '_';
  }
  // Zero-width non-joiner and joiner may continue a name but never start one; every other
  // non-ASCII code point goes by the Unicode ID_Start or ID_Continue property.
  if (!first && (cp == 0x200C || cp == 0x200D)) return true;
  return u_hasBinaryProperty(UChar32(cp), first ? UCHAR_ID_START : UCHAR_ID_CONTINUE);
}

namespace {

// "tokenize", under the strict or the lenient tokenize policy.
class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  std::expected<std::vector<Token>, PatternError> run() {
    while (index_ < input_.size()) {
      const char32_t cp = seek(index_);
      if (cp == '*') {
        add(TokenType::asterisk, next_, index_, next_ - index_);
      } else if (cp == '+' || cp == '?') {
        add(TokenType::other_modifier, next_, index_, next_ - index_);
      } else if (cp == '\\') {
        // A backslash as the last code point: lenient mode emits the backslash itself as
        // invalid_char, `index_` reaches the end and the loop stops.
        if (next_ == input_.size()) {
          if (!error(next_, index_)) return fail("trailing backslash");
          continue;
        }
        // The token sits at the backslash, but its value is only the escaped code point: for "\*"
        // at 0 the value is "*" and `index_` moves to 2.
        const std::size_t escaped = next_;
        seek(next_);
        add(TokenType::escaped_char, next_, escaped, next_ - escaped);
      } else if (cp == '{') {
        add(TokenType::open, next_, index_, next_ - index_);
      } else if (cp == '}') {
        add(TokenType::close, next_, index_, next_ - index_);
      } else if (cp == ':') {
        if (!name()) return fail("missing group name after ':'");
      } else if (cp == '(') {
        if (!regexp()) return fail(reason_);
      } else {
        add(TokenType::character, next_, index_, next_ - index_);
      }
    }
    // The end token always closes the list, with the input length as its index and an empty value.
    tokens_.push_back(Token{TokenType::end, index_, {}});
    return std::move(tokens_);
  }

 private:
  char32_t seek(std::size_t at) {
    char32_t cp;
    next_ = utf8::decode(input_, at, cp);
    return cp;
  }

  void add(TokenType type, std::size_t next, std::size_t value_at, std::size_t length) {
    // The token's index is `index_`, where it began, not `value_at`; the two differ for escapes,
    // names and regexp groups.
    tokens_.push_back(Token{type, index_, input_.substr(value_at, length)});
    index_ = next;
  }

  // The standard's "process a tokenizing error": false under the strict policy.
  bool error(std::size_t next, std::size_t value_at) {
    if (policy_ == TokenizePolicy::strict) return false;
    add(TokenType::invalid_char, next, value_at, next - value_at);
    return true;
  }

  std::unexpected<PatternError> fail(std::string reason) {
    return std::unexpected(PatternError("invalid pattern: " + reason));
  }

  bool name() {
    const std::size_t start = next_;
    std::size_t position = start;
    while (position < input_.size()) {
      const char32_t cp = seek(position);
      if (!is_valid_name_code_point(cp, position == start)) break;
      position = next_;
    }
    // An empty name (':' followed by nothing or by a non-name code point): lenient mode emits the
    // ':' alone as invalid_char and resumes right after it.
    if (position <= start) return error(start, index_);
    // The loop's last `seek` moved `next_` past the code point that stopped it, so `position`, not
    // `next_`, ends the token.
    add(TokenType::name, position, start, position - start);
    return true;
  }

  bool regexp() {
    int depth = 1;
    const std::size_t start = next_;
    std::size_t position = start;
    // Every failure inside a group is reported at the '(': lenient mode emits it as invalid_char
    // and resumes at `start`, so the group body is scanned again as ordinary tokens. `reason_` is
    // read only on the strict path.
    auto bad = [&](const char* why) {
      reason_ = why;
      return error(start, index_);
    };
    while (position < input_.size()) {
      char32_t cp = seek(position);
      if (cp >= 0x80) return bad("non-ASCII character in a regexp group");
      if (position == start && cp == '?') return bad("regexp group starts with '?'");
      // An escape consumes both code points, so an escaped ')' or '(' never changes the depth.
      if (cp == '\\') {
        if (next_ == input_.size()) return bad("trailing backslash in a regexp group");
        cp = seek(next_);
        if (cp >= 0x80) return bad("non-ASCII character in a regexp group");
        position = next_;
        continue;
      }
      if (cp == ')') {
        if (--depth == 0) {
          position = next_;
          break;
        }
      } else if (cp == '(') {
        ++depth;
        // A nested group must be non-capturing, so the code point after '(' has to be '?'. `next_`
        // is set back to `after` so that this '?' is scanned on the next pass instead of being
        // skipped.
        if (next_ == input_.size()) return bad("unbalanced regexp group");
        const std::size_t after = next_;
        if (seek(after) != '?') return bad("capturing group inside a regexp group");
        next_ = after;
      }
      position = next_;
    }
    // The input ended before the matching ')'.
    if (depth != 0) return bad("unbalanced regexp group");
    // A break at depth 0 leaves `position` just past the closing ')', which the length leaves out:
    // for "(a+)" at 0, start is 1, position is 4 and the value is "a+".
    const std::size_t length = position - start - 1;
    if (length == 0) return bad("empty regexp group");
    add(TokenType::regexp, position, start, length);
    return true;
  }

  std::string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0, next_ = 0;
  std::string reason_;
};

}  // namespace

std::expected<std::vector<Token>, PatternError> tokenize(std::string_view input,
                                                         TokenizePolicy policy) {
  // Each call gets a fresh tokenizer, since `run` moves its token list out.
  return Tokenizer(input, policy).run();
}

}  // namespace url::pattern
