/*
 * Compiles a shell-style glob into a token list once, then matches labels against it by
 * backtracking. compile repairs invalid UTF-8 and merges adjacent literal characters into one
 * token. It also collapses runs of '*' into one any_run token and parses bracket sets into code
 * point ranges. A pattern with no wildcards or escapes keeps no tokens and is flagged literal_.
 * matches repairs the label the same way, walks tokens_ left to right, and on a mismatch returns
 * to the most recent any_run.
 */
#include "url/glob.h"

#include "url/percent_encode.h"
#include "url/utf8.h"

namespace url {

std::expected<Glob, PatternError> Glob::compile(std::string_view pattern) {
  std::string repaired;
  // Repairing first means every later utf8::decode sees well-formed input; pattern_ stores the
  // repaired text, which is what matches compares against.
  if (repair_utf8(pattern, repaired)) pattern = repaired;
  Glob glob;
  glob.pattern_ = std::string(pattern);
  // Appends to the last token when it is already a literal, so "ab\\c" yields a single literal
  // "abc" rather than three tokens.
  auto literal = [&](std::string_view text) {
    if (glob.tokens_.empty() || glob.tokens_.back().kind != Kind::literal) {
      glob.tokens_.push_back(Token{Kind::literal, {}, false, {}});
    }
    glob.tokens_.back().text.append(text);
  };
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '*') {
      // Consecutive stars match the same as one, so "a**b" compiles to literal, any_run, literal,
      // and matches only ever has one star position to retry per run.
      if (glob.tokens_.empty() || glob.tokens_.back().kind != Kind::any_run) {
        glob.tokens_.push_back(Token{Kind::any_run, {}, false, {}});
      }
      ++i;
    } else if (c == '?') {
      glob.tokens_.push_back(Token{Kind::any_char, {}, false, {}});
      ++i;
    } else if (c == '\\') {
      if (i + 1 == pattern.size()) {
        return std::unexpected(
            PatternError("invalid glob pattern '" + glob.pattern_ + "': trailing backslash"));
      }
      char32_t cp;
      const std::size_t after = utf8::decode(pattern, i + 1, cp);
      // The escaped character is taken as one whole code point, so a backslash before a multi-byte
      // character keeps all of its bytes together.
      literal(pattern.substr(i + 1, after - i - 1));
      i = after;
    } else if (c == '[') {
      Token set{Kind::set, {}, false, {}};
      std::size_t k = i + 1;
      if (k < pattern.size() && (pattern[k] == '!' || pattern[k] == '^')) {
        set.negated = true;
        ++k;
      }
      bool closed = false;
      bool first = true;
      while (k < pattern.size()) {
        // A ']' directly after '[' or '[!' is a member rather than the end, so "[]a]" is the set
        // of ']' and 'a'.
        if (pattern[k] == ']' && !first) {
          closed = true;
          ++k;
          break;
        }
        first = false;
        char32_t low;
        if (pattern[k] == '\\' && k + 1 < pattern.size()) ++k;
        k = utf8::decode(pattern, k, low);
        char32_t high = low;
        // A '-' followed by ']' does not form a range: in "[a-]" the '-' is read as its own member
        // on the next pass.
        if (k + 1 < pattern.size() && pattern[k] == '-' && pattern[k + 1] != ']') {
          ++k;
          if (pattern[k] == '\\' && k + 1 < pattern.size()) ++k;
          k = utf8::decode(pattern, k, high);
          if (high < low) {
            return std::unexpected(PatternError("invalid glob pattern '" + glob.pattern_ +
                                                "': reversed range in a set"));
          }
        }
        set.ranges.emplace_back(low, high);
      }
      if (!closed) {
        return std::unexpected(
            PatternError("invalid glob pattern '" + glob.pattern_ + "': unclosed '['"));
      }
      glob.tokens_.push_back(std::move(set));
      i = k;
    } else {
      char32_t cp;
      const std::size_t after = utf8::decode(pattern, i, cp);
      literal(pattern.substr(i, after - i));
      i = after;
    }
  }
  // Only a pattern that compiles to its own text as one literal qualifies; "\\a" becomes literal
  // "a", which differs from the pattern, so it keeps its token. An empty pattern also lands here
  // and then matches only the empty label.
  if (glob.tokens_.empty() || (glob.tokens_.size() == 1 && glob.tokens_[0].kind == Kind::literal &&
                               glob.tokens_[0].text == glob.pattern_)) {
    glob.literal_ = true;
    glob.tokens_.clear();
  }
  return glob;
}

bool Glob::in_set(const Token& token, char32_t cp) const {
  bool found = false;
  // Any one range containing cp is enough; the inequality with negated on the return line inverts
  // the result for "[!...]" sets.
  for (const auto& [low, high] : token.ranges) found = found || (cp >= low && cp <= high);
  return found != token.negated;
}

bool Glob::matches(std::string_view label) const {
  // The pattern is well-formed UTF-8, so the same text needs no repair.
  if (literal_ && label == pattern_) return true;
  std::string repaired;
  if (repair_utf8(label, repaired)) label = repaired;
  // Reached only when the raw label differed, so the repaired label gets one more chance to equal
  // the stored pattern.
  if (literal_) return label == pattern_;
  // One token at a time; on a mismatch, go back to the last `*` and let it take one more
  // character. Only the last `*` needs revisiting, so the cost is O(pattern * label).
  std::size_t index = 0, pos = 0;
  std::size_t star_index = std::string::npos, star_pos = 0;
  // Example, "*b" against "ab": any_run saves star_pos 0, literal "b" fails at 0, the retry sets
  // star_pos and pos to 1, "b" then matches, and with all tokens used and pos 2 at the end the
  // result is true.
  while (true) {
    bool advanced = false;
    if (index < tokens_.size()) {
      const Token& token = tokens_[index];
      switch (token.kind) {
        case Kind::any_run:
          star_index = index++;
          star_pos = pos;
          continue;
        case Kind::literal:
          // substr stops at the end of the label, so a literal longer than what remains compares
          // unequal instead of reading past it.
          if (label.substr(pos, token.text.size()) == token.text) {
            pos += token.text.size();
            advanced = true;
          }
          break;
        case Kind::any_char:
        case Kind::set:
          if (pos < label.size()) {
            char32_t cp;
            const std::size_t after = utf8::decode(label, pos, cp);
            if (token.kind == Kind::any_char || in_set(token, cp)) {
              pos = after;
              advanced = true;
            }
          }
          break;
      }
      if (advanced) {
        ++index;
        continue;
      }
    } else if (pos == label.size()) {
      return true;
    }
    // Mismatch (or pattern used up before the label): retry from the last `*`.
    if (star_index == std::string::npos || star_pos >= label.size()) return false;
    char32_t cp;
    // The star grows by one whole code point, never by a partial byte sequence.
    star_pos = utf8::decode(label, star_pos, cp);
    pos = star_pos;
    index = star_index + 1;
  }
}

}  // namespace url
