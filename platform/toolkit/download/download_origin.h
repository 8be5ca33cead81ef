// Which page a download speaks for, as far as the web engine lets the program tell.
//
// The engine starts a download in one of two ways, and says little about the frame behind it:
//  - a frame's navigation gets a response the engine would save (`Content-Disposition:
//    attachment`): the engine says whether that frame is the top-level document, and the
//    address the response came from;
//  - a link with a `download` attribute is followed: the engine says nothing of the frame, only
//    the address. It honours the attribute only for an address of the link's own origin, a blob:
//    address (which names the origin of the page that made it) or a data: address (which names
//    nothing); for any other address the frame just navigates.
// So an http(s) or blob: address of a download names the origin of the page that started it,
// and a data: address, or a blob: made by an opaque origin, names none.
#pragma once

#include <optional>
#include <string_view>

#include "url/url.h"

namespace toolkit::download {

// The page that a download of `address` speaks for: an http or https address itself; for a blob:
// address the origin of the page that made it (for example "https://example.com"); nothing for
// any other address (data:, about:, file:, a blob: of an opaque origin, a text that is no URL).
std::optional<url::Url> download_origin(std::string_view address);

// True when a Content-Disposition header value asks for the body to be saved rather than shown:
// its disposition type, before any parameter, is "attachment" in any case (RFC 6266).
bool is_attachment(std::string_view content_disposition);

}  // namespace toolkit::download
