#pragma once

#include <string>
#include <string_view>

namespace toolkit::webview {

// The Content-Type of an asset, from the extension of its key ("/index.html" → "text/html;
// charset=utf-8"); text types carry the UTF-8 charset. Unknown extensions are
// "application/octet-stream".
std::string content_type_for(std::string_view key);

}  // namespace toolkit::webview
