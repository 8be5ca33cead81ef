// Which pages are the application's own.
#pragma once

#include <string_view>

#include "url/url.h"

namespace toolkit::ipc {

// True for a page that the application serves itself from its asset scheme
// (app://localhost/...): the scheme and host exactly, no port, no credentials. Every other page
// is remote.
bool is_local_page(const url::Url& page);
bool is_local_page(std::string_view page_url);

}  // namespace toolkit::ipc
