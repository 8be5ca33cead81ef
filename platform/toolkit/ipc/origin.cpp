/*
 * Decides whether a page address is the application's own asset page by comparing its parsed parts
 * exactly; text that does not parse is remote.
 */
#include "toolkit/ipc/origin.h"

#include "toolkit/app/asset_scheme.h"

namespace toolkit::ipc {

bool is_local_page(const url::Url& page) {
  return page.scheme() == kAssetScheme && page.has_host() && page.hostname() == kAssetHost &&
         page.port().empty() && page.username().empty() && page.password().empty();
}

bool is_local_page(std::string_view page_url) {
  auto page = url::parse(page_url);
  return page && is_local_page(*page);
}

}  // namespace toolkit::ipc
