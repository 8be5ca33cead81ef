#pragma once

#include <expected>
#include <string>

namespace printing {

// The outcome of an application command body: the success value (void when there is none), or one
// error text for the page.
template <class T>
using CommandReply = std::expected<T, std::string>;

}  // namespace printing
