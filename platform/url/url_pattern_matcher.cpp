/*
 * Compiles one URL pattern component and matches input against it. compile parses the pattern into
 * a part list and rejects custom regexp parts with unknown escapes. It then precomputes the
 * per-part fixed tail lengths, the memoize flag and a shape with a direct test, and builds a
 * std::wregex only when a custom regexp part exists. match uses that regex, or the shape's direct
 * test, or else a backtracking Matcher. The Matcher walks the part list, passing each candidate
 * end to a continuation of type Next. It writes one Span per group and restores it when a branch
 * fails, so after a successful run the spans hold the captures of the accepted path.
 */
#include "url/url_pattern_matcher.h"

#include <unicode/uchar.h>

#include <array>

#include "url/utf8.h"

namespace url::pattern {
namespace {

// One marker for an unset span boundary, an unknown only_end and a failed literal match; npos can
// never be a real byte position.
constexpr std::size_t kUnset = std::string::npos;

// Byte range [begin, end) of a group's capture in the input; both kUnset means the group took no
// part in the match.
struct Span {
  std::size_t begin = kUnset, end = kUnset;
};

// Where the first line terminator of UTF-8 `text` starts at or after `from`, or text.size().
// Works on bytes: no other character's encoding contains these byte sequences.
std::size_t first_line_terminator(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') return i;
    // The three-byte check needs i + 2 < size, so a sequence cut off at the end of the text is
    // never read past.
    if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
        (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      return i;
    }
  }
  return text.size();
}

// ASCII letters are lowered directly, for example 'Q' (0x51) gives 'q' (0x71); other code points
// go through ICU simple case folding with the default option.
char32_t fold(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  return char32_t(u_foldCase(UChar32(cp), U_FOLD_CASE_DEFAULT));
}

// A light reference to a callable, for the continuations of the backtracking matcher.
template <typename Signature>
class FunctionRef;
// Keeps only the callable's address and a trampoline, so it does not own the callable. Each use
// here wraps a lambda that lives until the enclosing call returns.
template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
 public:
  template <typename F>
  FunctionRef(const F& f)  // NOLINT: implicit by design
      : object_(&f), call_([](const void* o, Args... args) -> R {
          // The trampoline casts back to the concrete F recorded at construction, so the call
          // needs no virtual dispatch or allocation.
          return (*static_cast<const F*>(o))(args...);
        }) {}
  R operator()(Args... args) const { return call_(object_, args...); }

 private:
  const void* object_;
  R (*call_)(const void*, Args...);
};

using Next = FunctionRef<bool(std::size_t)>;

// One match attempt. Each step hands candidate end positions to `next`, which reports whether the
// rest of the pattern matches from there; the first true stops the search, so the order of
// candidates decides which captures win.
class Matcher {
 public:
  // With `memoize`, positions from which a part list or a repetition is known to fail are
  // remembered: whether the rest matches from a position never depends on earlier captures, so
  // this keeps repeated and stacked wildcards ("**", ":a*:b*") polynomial.
  Matcher(const std::vector<Part>& parts, const std::vector<std::size_t>& fixed_tail,
          const Options& options, std::string_view input, Span* spans, bool memoize)
      : parts_(parts), fixed_tail_(fixed_tail), options_(options), input_(input), spans_(spans) {
    // The table holds one byte for each of 3 kinds, parts + 1 indices and input + 1 positions: 2
    // parts and a 5-byte input give 3 * 3 * 6 = 54 bytes.
    if (memoize) failed_.assign(3 * (parts_.size() + 1) * (input_.size() + 1), 0);
  }

  bool run() { return parts_from(0, 0, 0); }

 private:
  enum Memo : std::size_t { kParts, kRepeat, kSeparated };

  std::uint8_t* memo(Memo kind, std::size_t index, std::size_t pos) {
    if (failed_.empty()) return nullptr;
    // Kind is the outermost index, then the part index, then the position. A null result means
    // memoization is off.
    return &failed_[(kind * (parts_.size() + 1) + index) * (input_.size() + 1) + pos];
  }

  // Runs `attempt` unless it is known to fail at (kind, index, pos); records a failure.
  template <typename F>
  bool remembered(Memo kind, std::size_t index, std::size_t pos, F attempt) {
    std::uint8_t* slot = memo(kind, index, pos);
    // Only failures are recorded: a success ends the whole run, so it never needs to be looked up.
    if (slot && *slot) return false;
    const bool matched = attempt();
    if (!matched && slot) *slot = 1;
    return matched;
  }

  // Matches parts[index...] at `pos`; `group` is the number of the part's group, if it has one.
  bool parts_from(std::size_t index, std::size_t pos, std::size_t group) {
    return remembered(kParts, index, pos, [&] { return parts_from_once(index, pos, group); });
  }

  // The base case needs the whole input consumed. Fixed parts keep `group`, and each group part
  // advances it by one, in the same order as names_.
  bool parts_from_once(std::size_t index, std::size_t pos, std::size_t group) {
    if (index == parts_.size()) return pos == input_.size();
    const Part& part = parts_[index];
    if (part.type == PartType::fixed_text) {
      return fixed(part, pos, [&](std::size_t end) { return parts_from(index + 1, end, group); });
    }
    // With an all-fixed tail after this part, the part can only end where the tail starts.
    std::size_t only_end = kUnset;
    // fixed_tail_[index + 1] is the byte length of the all-fixed parts that remain. With input
    // "abc/x.png" (9 bytes) and tail ".png" (4 bytes), only_end is 5; a tail longer than the input
    // fails at once.
    if (fixed_tail_[index + 1] != kUnset) {
      if (fixed_tail_[index + 1] > input_.size()) return false;
      only_end = input_.size() - fixed_tail_[index + 1];
    }
    return named(part, index, group, pos, only_end,
                 [&](std::size_t end) { return parts_from(index + 1, end, group + 1); });
  }

  // The end of `text` matched at `pos`, or kUnset.
  std::size_t literal(std::size_t pos, std::string_view text) const {
    if (!options_.ignore_case) {
      // substr clamps at the end of the input, so a short input simply compares unequal.
      return input_.substr(pos, text.size()) == text ? pos + text.size() : kUnset;
    }
    // Walks both strings one code point at a time. The returned end is in input bytes, which can
    // differ from text.size() when a character and its fold encode to different lengths.
    std::size_t i = pos, k = 0;
    while (k < text.size()) {
      if (i >= input_.size()) return kUnset;
      char32_t a, b;
      i = utf8::decode(input_, i, a);
      k = utf8::decode(text, k, b);
      if (a != b && fold(a) != fold(b)) return kUnset;
    }
    return i;
  }

  // Optional text tries the match before the skip. Repeats first collect every consecutive end,
  // then offer them greedily. For value "ab" on "ababx" at 0, the ends are {0, 2, 4}, tried as 4,
  // then 2, then 0 (the last only for zero_or_more).
  bool fixed(const Part& part, std::size_t pos, Next next) {
    const std::size_t end = literal(pos, part.value);
    switch (part.modifier) {
      case Modifier::none:
        return end != kUnset && next(end);
      case Modifier::optional:
        return (end != kUnset && next(end)) || next(pos);
      case Modifier::zero_or_more:
      case Modifier::one_or_more: {
        std::vector<std::size_t> ends{pos};
        // The loop stops when the text no longer matches or when it does not advance: an empty
        // value returns `pos` again, so no end is added.
        for (std::size_t e = end; e != kUnset && e != ends.back(); e = literal(e, part.value)) {
          ends.push_back(e);
        }
        const std::size_t min = part.modifier == Modifier::one_or_more ? 1 : 0;
        // Counts down from the most repetitions; min 1 excludes ends[0], the zero-repetition end.
        for (std::size_t count = ends.size(); count-- > min;) {
          if (next(ends[count])) return true;
        }
        return false;
      }
    }
    return false;
  }

  // The inner expression of a group part: its candidate ends at `pos`, in the engine's order.
  bool inner(const Part& part, std::size_t pos, std::size_t only_end, Next next) {
    // Offers ends one code point at a time and stops at the delimiter. With delimiter '/' and
    // "ab/c" at 0, it offers 1, then 2, then meets '/' and fails. With only_end set, it skips
    // earlier ends and tries only that one.
    if (part.type == PartType::segment_wildcard) {  // [^delimiter]+? : shortest first
      // At least one code point is required, so an only_end at or before pos cannot match.
      if (only_end != kUnset && only_end <= pos) return false;
      std::size_t i = pos;
      while (i < input_.size()) {
        char32_t cp;
        const std::size_t after = utf8::decode(input_, i, cp);
        // A zero delimiter means there is none, so every code point is accepted.
        if (options_.delimiter && cp == char32_t(options_.delimiter)) return false;
        i = after;
        if (only_end != kUnset && i < only_end) continue;
        if (next(i)) return true;
        if (only_end != kUnset) return false;
      }
      return false;
    }
    // .* : longest first, stopping at a line terminator.
    const std::size_t limit = first_line_terminator(input_, pos);
    if (only_end != kUnset) return only_end >= pos && only_end <= limit && next(only_end);
    for (std::size_t end = limit;; end = utf8::previous(input_, end)) {
      if (next(end)) return true;
      // Offering pos itself, the empty match, is the last candidate.
      if (end == pos) return false;
    }
  }

  // `(?:R)*` or `(?:R)+` from `pos`, greedy, refusing empty iterations beyond the minimum. Once
  // the minimum is reached the outcome depends on the position alone, which is remembered.
  bool repeat(const Part& part, std::size_t index, std::size_t pos, std::size_t count,
              std::size_t min, Next next) {
    // Each iteration runs the inner expression and recurses with count + 1. After more iterations
    // fail, it stops at pos, which is allowed only once the minimum is reached.
    auto attempt = [&] {
      const bool tried = inner(part, pos, kUnset, [&](std::size_t end) {
        // For (?:R)+, an empty first iteration (count 0 < min 1) is allowed, but any later empty
        // iteration is refused, which also ends what would otherwise be endless recursion.
        if (count >= min && end == pos) return false;
        return repeat(part, index, end, count + 1, min, next);
      });
      return tried || (count >= min && next(pos));
    };
    // Below the minimum the result also depends on count, so it is not memoized by position alone.
    return count >= min ? remembered(kRepeat, index, pos, attempt) : attempt();
  }

  // `(?:S P (?:R))*` after the first repetition of a prefixed or suffixed group.
  bool repeat_separated(const Part& part, std::size_t index, std::size_t pos, Next next) {
    // Each further iteration needs the suffix, then the prefix, then the inner expression. A
    // separator that consumes nothing (after == pos) is not repeated. If no further iteration
    // leads to a match, it stops at pos.
    return remembered(kSeparated, index, pos, [&] {
      std::size_t after = literal(pos, part.suffix);
      if (after != kUnset) after = literal(after, part.prefix);
      if (after != kUnset && after != pos) {
        const bool more = inner(part, after, kUnset, [&](std::size_t end) {
          return repeat_separated(part, index, end, next);
        });
        if (more) return true;
      }
      return next(pos);
    });
  }

  // Saves the group's span and restores it when no path succeeds, so a failed branch leaves no
  // stale capture. The three cases are a bare single group, a bare repeated group, and a group
  // with a prefix or suffix.
  bool named(const Part& part, std::size_t index, std::size_t group, std::size_t pos,
             std::size_t only_end, Next next) {
    Span& span = spans_[group];
    const Span saved = span;
    // capture and unset return true so they can be chained with && in front of next.
    auto capture = [&](std::size_t begin, std::size_t end) {
      span = Span{begin, end};
      return true;
    };
    auto unset = [&] {
      span = Span{};
      return true;
    };
    auto restore = [&] {
      span = saved;
      return false;
    };
    const bool bare = part.prefix.empty() && part.suffix.empty();
    const bool repeated =
        part.modifier == Modifier::zero_or_more || part.modifier == Modifier::one_or_more;
    bool matched = false;
    if (bare && !repeated) {
      // (R) or (R)?
      matched = inner(part, pos, only_end, [&](std::size_t end) {
        // An empty inner match of (R)? is refused, so the unset branch below handles the empty
        // case. The group is then left unset rather than capturing an empty string.
        if (part.modifier == Modifier::optional && end == pos) return false;
        return capture(pos, end) && next(end);
      });
      if (!matched && part.modifier == Modifier::optional) matched = unset() && next(pos);
    } else if (bare) {
      // ((?:R)*) or ((?:R)+)
      const std::size_t min = part.modifier == Modifier::one_or_more ? 1 : 0;
      // only_end applies to the end of the whole repetition, not to each iteration.
      matched = repeat(part, index, pos, 0, min, [&](std::size_t end) {
        if (only_end != kUnset && end != only_end) return false;
        return capture(pos, end) && next(end);
      });
    } else {
      // The capture runs from after the prefix to before the final suffix, with any inner
      // separators included. With prefix "/" and delimiter '/', "/:a+" on "/x/y" gives start 1,
      // one iteration to 2, another from 3 to 4, and the capture "x/y".
      const std::size_t start = literal(pos, part.prefix);
      if (start != kUnset) {
        auto finish = [&](std::size_t end) {
          const std::size_t after = literal(end, part.suffix);
          if (after == kUnset) return false;
          if (only_end != kUnset && after != only_end) return false;
          return capture(start, end) && next(after);
        };
        matched = inner(part, start, kUnset, [&](std::size_t end) {
          return repeated ? repeat_separated(part, index, end, finish) : finish(end);
        });
      }
      // Optional and zero_or_more groups may be skipped as a whole, leaving the span unset.
      if (!matched && part.modifier != Modifier::none && part.modifier != Modifier::one_or_more) {
        matched = unset() && next(pos);
      }
    }
    // restore always returns false, so a failed attempt reports failure after putting the span
    // back.
    return matched || restore();
  }

  // parts_, fixed_tail_ and options_ are references into the Component, so a Matcher must not
  // outlive it; spans_ needs an entry for each group name.
  const std::vector<Part>& parts_;
  const std::vector<std::size_t>& fixed_tail_;
  const Options& options_;
  std::string_view input_;
  Span* spans_;
  std::vector<std::uint8_t> failed_;
};

// "*" alone: no modifier, prefix or suffix.
bool is_bare_full_wildcard(const Part& part) {
  return part.type == PartType::full_wildcard && part.modifier == Modifier::none &&
         part.prefix.empty() && part.suffix.empty();
}

// Produces one wchar_t per decoded code point, so the regex engine works on code points rather
// than UTF-8 bytes.
std::wstring widen(std::string_view s) {
  std::wstring out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    i = utf8::decode(s, i, cp);
    out.push_back(wchar_t(cp));
  }
  return out;
}

// The inverse of widen: each wchar_t is encoded back to UTF-8.
std::string narrow(std::wstring_view s) {
  std::string out;
  for (wchar_t c : s) utf8::append(out, char32_t(c));
  return out;
}

// The standard compiles with the 'v' flag, under which an escape must be a known one: "\\m" is an
// error there while std::regex reads it as "m".
bool has_valid_escapes(std::string_view expression) {
  // ++i skips the escaped character, so an escaped backslash followed by 'm' reads as a plain 'm'.
  // Letters must be known escape letters; other characters must be digits or syntax characters.
  for (std::size_t i = 0; i + 1 < expression.size(); ++i) {
    if (expression[i] != '\\') continue;
    const char c = expression[++i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter && std::string_view("dDwWsSbBfnrtvcxupPk").find(c) == std::string_view::npos) {
      return false;
    }
    if (!letter && !(c >= '0' && c <= '9') &&
        std::string_view("^$\\.*+?()[]{}|/-").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

// URL Pattern Standard "compile a component" (#compile-a-component): parse the pattern string
// (§2.1), then build the matcher in place of the regular expression of §2.2 where the part list
// allows.
std::expected<Component, PatternError> Component::compile(std::string_view input,
                                                          EncodingCallback encode,
                                                          const Options& options) {
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return std::unexpected(parts.error());
  Component component;
  component.options_ = options;
  component.parts_ = std::move(*parts);
  component.pattern_string_ = generate_pattern_string(component.parts_, options);
  bool has_regexp = false;
  for (const Part& part : component.parts_) {
    // names_ gets one entry per non-fixed part, in order; both match paths number their groups by
    // it.
    if (part.type != PartType::fixed_text) component.names_.push_back(part.name);
    has_regexp |= part.type == PartType::regexp;
    if (part.type == PartType::regexp && !has_valid_escapes(part.value)) {
      return std::unexpected(
          PatternError("invalid escape in regular expression '" + part.value + "'"));
    }
  }
  const auto& parts_ref = component.parts_;
  // fixed_tail_ has parts + 1 entries, and the last is 0 for the empty tail. The walk goes
  // backward while the parts are plain fixed text: [:a, ".png"] gives [npos, 4, 0].
  component.fixed_tail_.assign(parts_ref.size() + 1, kUnset);
  component.fixed_tail_[parts_ref.size()] = 0;
  // With ignore_case, folded text can differ in byte length, so a byte count cannot locate the
  // tail, and every entry but the last stays npos.
  if (!options.ignore_case) {
    for (std::size_t i = parts_ref.size(); i-- > 0;) {
      if (parts_ref[i].type != PartType::fixed_text || parts_ref[i].modifier != Modifier::none ||
          component.fixed_tail_[i + 1] == kUnset) {
        break;
      }
      component.fixed_tail_[i] = component.fixed_tail_[i + 1] + parts_ref[i].value.size();
    }
  }
  std::size_t wildcards = 0;
  for (const Part& part : parts_ref) {
    wildcards += part.type != PartType::fixed_text;
    component.memoize_ |=
        part.modifier == Modifier::zero_or_more || part.modifier == Modifier::one_or_more;
  }
  // Memoization is enabled when any part repeats or there is more than one non-fixed part.
  component.memoize_ |= wildcards > 1;
  if (parts_ref.empty()) {
    component.shape_ = Shape::empty;
  } else if (parts_ref.size() == 1 && is_bare_full_wildcard(parts_ref[0])) {
    component.shape_ = Shape::any;
  } else if (parts_ref.size() == 1 && parts_ref[0].type == PartType::fixed_text &&
             parts_ref[0].modifier == Modifier::none && !options.ignore_case) {
    component.shape_ = Shape::literal;
  } else if (parts_ref.size() == 2 && is_bare_full_wildcard(parts_ref[0]) &&
             parts_ref[1].type == PartType::fixed_text && parts_ref[1].modifier == Modifier::none &&
             !options.ignore_case) {
    component.shape_ = Shape::any_then_literal;
  }
  // Only custom regexp parts need the engine; every other component is matched by shape or by the
  // Matcher.
  if (has_regexp) {
    const std::wstring expression = widen(generate_regexp_string(component.parts_, options));
    auto flags = std::regex_constants::ECMAScript;
    if (options.ignore_case) flags |= std::regex_constants::icase;
    try {
      // The const shared pointer lets copies of the Component share one compiled regex.
      component.regex_ = std::make_shared<const std::wregex>(expression, flags);
    } catch (const std::regex_error& e) {
      return std::unexpected(PatternError("invalid regular expression in pattern '" +
                                          std::string(input) + "': " + e.what()));
    }
  }
  return component;
}

bool Component::match(std::string_view input,
                      std::vector<std::optional<std::string>>* groups) const {
  // groups is cleared first, so on failure it is left empty.
  if (groups) groups->clear();
  if (regex_) {
    const std::wstring wide = widen(input);
    std::wsmatch m;
    bool matched = false;
    try {
      matched = std::regex_match(wide, m, *regex_);
    } catch (const std::regex_error&) {
      // A regex_error raised during matching counts as no match rather than propagating.
      return false;  // the engine gave up (complexity or stack)
    }
    if (!matched) return false;
    if (groups) {
      // Submatch 0 is the whole match, so groups start at 1, and at most one entry is taken per
      // group name.
      for (std::size_t i = 1; i < m.size() && i <= names_.size(); ++i) {
        if (m[i].matched) {
          groups->emplace_back(narrow(m[i].str()));
        } else {
          groups->emplace_back(std::nullopt);
        }
      }
    }
    return true;
  }
  // The shapes assumed at compile time that ignore_case is off wherever they compare bytes. For
  // "*.example.com" and "a.example.com", the tail matches, and the head "a" is captured because it
  // holds no line terminator.
  switch (shape_) {
    case Shape::empty:
      return input.empty();
    case Shape::literal:
      return input == parts_[0].value;
    case Shape::any:
      if (first_line_terminator(input, 0) != input.size()) return false;
      if (groups) groups->emplace_back(std::string(input));
      return true;
    case Shape::any_then_literal: {
      const std::string_view tail = parts_[1].value;
      if (!input.ends_with(tail)) return false;
      const std::string_view head = input.substr(0, input.size() - tail.size());
      if (first_line_terminator(head, 0) != head.size()) return false;
      if (groups) groups->emplace_back(std::string(head));
      return true;
    }
    case Shape::general:
      break;
  }
  // Up to 8 spans live on the stack; more use the heap. Span's member defaults make each span
  // start as kUnset.
  std::array<Span, 8> inline_spans;
  std::vector<Span> heap_spans;
  Span* spans = inline_spans.data();
  if (names_.size() > inline_spans.size()) {
    heap_spans.resize(names_.size());
    spans = heap_spans.data();
  }
  if (!Matcher(parts_, fixed_tail_, options_, input, spans, memoize_).run()) return false;
  if (groups) {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      // A span still unset after the run belongs to a group that took no part in the accepted
      // path.
      if (spans[i].begin == kUnset) {
        groups->emplace_back(std::nullopt);
      } else {
        groups->emplace_back(
            std::string(input.substr(spans[i].begin, spans[i].end - spans[i].begin)));
      }
    }
  }
  return true;
}

}  // namespace url::pattern
