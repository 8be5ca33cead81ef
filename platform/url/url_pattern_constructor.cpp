// The constructor-string parser: URL Pattern Standard §1.6 "Constructor string parsing",
// "parse a constructor string" (https://urlpattern.spec.whatwg.org/#parse-a-constructor-string).
#include "url/percent_encode.h"
#include "url/url_pattern.h"
#include "url/url_pattern_canonicalize.h"
#include "url/url_pattern_tokenizer.h"

namespace url {
namespace {

using pattern::Token;
using pattern::TokenType;

// "compute protocol matches a special scheme flag": the compiled protocol component matches
// one of the special schemes of URL Standard §4.2.
bool matches_special_scheme(const pattern::Component& protocol) {
  // A pattern that can match any special scheme counts. So "http*" and "*" both make the flag
  // true.
  for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    if (protocol.match(scheme)) return true;
  }
  return false;
}

// The state machine of "parse a constructor string", one state per component of the constructor
// string.
class ConstructorStringParser {
 public:
  enum class State : std::uint8_t {
    init,
    protocol,
    authority,
    username,
    password,
    hostname,
    port,
    pathname,
    search,
    hash,
    done
  };

  explicit ConstructorStringParser(std::string_view input) : input_(input) {}

  // Each pass resets increment_ to 1. rewind() and change_state() set it to 0, so the loop
  // re-scans from component_start_ or stays at the new component start.
  std::expected<UrlPatternInit, PatternError> run() {
    auto tokens = pattern::tokenize(input_, pattern::TokenizePolicy::lenient);
    if (!tokens) return std::unexpected(tokens.error());
    tokens_ = std::move(*tokens);
    while (index_ < tokens_.size()) {
      increment_ = 1;
      if (tokens_[index_].type == TokenType::end) {
        if (state_ == State::init) {
          rewind();
          if (is_hash_prefix()) {
            change_state(State::hash, 1);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else {
            change_state(State::pathname, 0);
          }
          index_ += increment_;
          continue;
        }
        if (state_ == State::authority) {
          rewind();
          state_ = State::hostname;
          index_ += increment_;
          continue;
        }
        change_state(State::done, 0);
        break;
      }
      // Tokens inside "{...}" never change state, so separators inside a group stay in the current
      // component. The closing token still reaches the switch below.
      if (tokens_[index_].type == TokenType::open) {
        ++group_depth_;
        index_ += increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (tokens_[index_].type == TokenType::close) {
          --group_depth_;
        } else {
          index_ += increment_;
          continue;
        }
      }
      switch (state_) {
        case State::init:
          // The first bare ":" outside a group means the string has a protocol. The scan restarts
          // at the first token in protocol state.
          if (is_char(index_, ":")) {
            rewind();
            state_ = State::protocol;
          }
          break;
        case State::protocol:
          // The protocol text is compiled to decide whether the scheme is special. If "//"
          // follows, three tokens (":" "/" "/") are skipped into authority. A special scheme
          // without "//", as in "https:example.com", also goes to authority. Otherwise
          // "data:text/plain" gives pathname "text/plain".
          if (is_char(index_, ":")) {
            if (auto flag = compute_special_scheme_flag(); !flag) {
              return std::unexpected(flag.error());
            }
            State next = State::pathname;
            std::size_t skip = 1;
            if (is_char(index_ + 1, "/") && is_char(index_ + 2, "/")) {
              next = State::authority;
              skip = 3;
            } else if (special_scheme_) {
              next = State::authority;
            }
            change_state(next, skip);
          }
          break;
        case State::authority:
          // "@" shows there is userinfo, so the authority is re-scanned from its start as
          // username. A "/", "?" or "#" first means it was all host.
          if (is_char(index_, "@")) {
            rewind();
            state_ = State::username;
          } else if (is_char(index_, "/") || is_search_prefix() || is_hash_prefix()) {
            rewind();
            state_ = State::hostname;
          }
          break;
        case State::username:
          if (is_char(index_, ":")) {
            change_state(State::password, 1);
          } else if (is_char(index_, "@")) {
            change_state(State::hostname, 1);
          }
          break;
        case State::password:
          if (is_char(index_, "@")) change_state(State::hostname, 1);
          break;
        case State::hostname:
          // Bracket depth keeps the colons of "[::1]:8080" inside the host. Only the colon after
          // "]" starts the port.
          if (is_char(index_, "[")) {
            ++bracket_depth_;
          } else if (is_char(index_, "]")) {
            if (bracket_depth_ > 0) --bracket_depth_;
          } else if (is_char(index_, ":") && bracket_depth_ == 0) {
            change_state(State::port, 1);
          } else if (is_char(index_, "/")) {
            change_state(State::pathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::hash, 1);
          }
          break;
        case State::port:
          if (is_char(index_, "/")) {
            change_state(State::pathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::hash, 1);
          }
          break;
        case State::pathname:
          if (is_search_prefix()) {
            change_state(State::search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::hash, 1);
          }
          break;
        case State::search:
          if (is_hash_prefix()) change_state(State::hash, 1);
          break;
        case State::hash:
        case State::done:
          break;
      }
      index_ += increment_;
    }
    // A pattern with a hostname but no written port gets an explicit empty port instead of an
    // absent one.
    if (result_.hostname && !result_.port) result_.port = "";
    return std::move(result_);
  }

 private:
  // Out-of-range indices give the last token. This lets lookahead such as index_ + 2 never read
  // past the vector.
  const Token& safe_token(std::size_t index) const {
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }
  bool is_char(std::size_t index, std::string_view value) const {
    const Token& token = safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::character || token.type == TokenType::escaped_char ||
           token.type == TokenType::invalid_char;
  }
  bool is_hash_prefix() const { return is_char(index_, "#"); }
  // A "?" of another token type is a search prefix only when nothing before it could take it as a
  // modifier. In "/:id?" it follows a name and stays in the pathname; in "/books/?page=1" it
  // starts search.
  bool is_search_prefix() const {
    if (is_char(index_, "?")) return true;
    if (tokens_[index_].value != "?") return false;
    if (index_ == 0) return true;
    const TokenType previous = safe_token(index_ - 1).type;
    return !(previous == TokenType::name || previous == TokenType::regexp ||
             previous == TokenType::close || previous == TokenType::asterisk);
  }
  // Setting increment_ to 0 stops the loop from stepping past component_start_, so that token is
  // read again.
  void rewind() {
    index_ = component_start_;
    increment_ = 0;
  }
  // The text runs from the character offset of the component's first token up to, but not
  // including, the current token.
  std::string component_string() const {
    const std::size_t begin = safe_token(component_start_).index;
    const std::size_t end = tokens_[index_].index;
    return std::string(input_.substr(begin, end - begin));
  }
  std::optional<std::string>* slot(State state) {
    switch (state) {
      case State::protocol:
        return &result_.protocol;
      case State::username:
        return &result_.username;
      case State::password:
        return &result_.password;
      case State::hostname:
        return &result_.hostname;
      case State::port:
        return &result_.port;
      case State::pathname:
        return &result_.pathname;
      case State::search:
        return &result_.search;
      case State::hash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }
  void change_state(State next, std::size_t skip) {
    if (auto* target = slot(state_)) *target = component_string();
    const auto before = [&](State s, std::initializer_list<State> set) {
      for (State x : set) {
        if (s == x) return true;
      }
      return false;
    };
    if (state_ != State::init && next != State::done) {
      if (before(state_, {State::protocol, State::authority, State::username, State::password}) &&
          before(next, {State::port, State::pathname, State::search, State::hash}) &&
          !result_.hostname) {
        result_.hostname = "";
      }
      if (before(state_, {State::protocol, State::authority, State::username, State::password,
                          State::hostname, State::port}) &&
          before(next, {State::search, State::hash}) && !result_.pathname) {
        result_.pathname = special_scheme_ ? "/" : "";
      }
      if (before(state_, {State::protocol, State::authority, State::username, State::password,
                          State::hostname, State::port, State::pathname}) &&
          next == State::hash && !result_.search) {
        result_.search = "";
      }
    }
    state_ = next;
    index_ += skip;
    // The next component's text starts after the skipped separator tokens.
    component_start_ = index_;
    increment_ = 0;
  }
  // A protocol that fails to compile as a pattern ends run() with that error.
  std::expected<void, PatternError> compute_special_scheme_flag() {
    auto protocol = pattern::Component::compile(component_string(), &pattern::canonicalize_protocol,
                                                pattern::kDefaultOptions);
    if (!protocol) return std::unexpected(protocol.error());
    special_scheme_ = matches_special_scheme(*protocol);
    return {};
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t component_start_ = 0, index_ = 0, increment_ = 1;
  std::size_t group_depth_ = 0, bracket_depth_ = 0;
  bool special_scheme_ = false;
  State state_ = State::init;
};

}  // namespace

// repaired must outlive the parser, because the parser keeps only a string_view of its input.
std::expected<UrlPatternInit, PatternError> parse_constructor_string(std::string_view input) {
  std::string repaired;
  if (repair_utf8(input, repaired)) input = repaired;
  return ConstructorStringParser(input).run();
}

}  // namespace url
