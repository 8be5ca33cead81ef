// The dialog plugin: native message dialogs.
//
// Its page script routes the page's `alert` to `plugin:dialog|message`; the replaced `alert`
// returns at once without waiting for the dialog.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "toolkit/app/plugin.h"

namespace toolkit::plugins::dialog {

// Builds the plugin with its default settings.
std::expected<Plugin, std::string> build();

// The plugin's page script.
std::string_view page_script();

}  // namespace toolkit::plugins::dialog
