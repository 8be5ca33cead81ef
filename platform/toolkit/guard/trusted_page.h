// Which pages are the application's own, as a window's owner decides it.
#pragma once

#include <functional>

#include "url/url.h"

namespace toolkit::guard {

// True when `page` (a frame's address, or the origin of the page a download comes from) is one
// of the application's own pages. Only such a page's downloads are saved. Runs on the main thread;
// must not block.
using TrustedPage = std::function<bool(const url::Url& page)>;

}  // namespace toolkit::guard
