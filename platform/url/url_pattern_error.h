// The error of a URL pattern that does not compile (the standard's TypeError), with its reason.
#pragma once

#include <string>
#include <utility>

namespace url {

class PatternError {
 public:
  explicit PatternError(std::string reason) : reason_(std::move(reason)) {}
  [[nodiscard]] const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

}  // namespace url
