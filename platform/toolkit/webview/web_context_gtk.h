// The web context shared by every window of one application.
#pragma once

#include <webkit2/webkit2.h>

#include "toolkit/app/app.h"

namespace toolkit::webview::gtk {

// Created on first use: browsing data and cache live in the platform's folders for the
// application identifier, and the asset scheme serves the application's assets. Owned by the
// application (as one of its states); the pointer stays valid while the application lives.
WebKitWebContext* web_context(const AppHandle& app);

// Registers the asset scheme on `context`, serving `assets` for as long as `alive` has not
// expired (requests after that get 404).
void register_asset_scheme(WebKitWebContext* context, const AssetProvider* assets,
                           std::weak_ptr<const void> alive);

}  // namespace toolkit::webview::gtk
