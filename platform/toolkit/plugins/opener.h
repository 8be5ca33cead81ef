// The opener plugin: opens addresses with the system's handler for them.
//
// Its set-up registers an Opener state, through which the application (and the plugin's command)
// open addresses. Its page script sends links that would open a new window, and links clicked
// with Ctrl or Shift, to the command `plugin:opener|open_url` when their protocol is "http:",
// "https:", "mailto:" or "tel:".
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/app/plugin.h"

namespace toolkit::plugins::opener {

// Opens `url` with the system's default handler for it, or with the program `with` when given.
using OpenUrl = std::function<std::expected<void, std::string>(std::string url,
                                                               std::optional<std::string> with)>;

// The plugin's state, registered when the plugin is set up.
struct Opener {
  OpenUrl open_url;
};

// Builds the plugin with its default settings: addresses go to the system's handler.
std::expected<Plugin, std::string> build();
// Builds the plugin with another way of opening addresses (for tools and tests).
std::expected<Plugin, std::string> build(OpenUrl open_url);

// The system's default handler through GIO (no shell). A program name is not supported.
std::expected<void, std::string> open_with_system(std::string url, std::optional<std::string> with);

// The plugin's page script.
std::string_view page_script();

}  // namespace toolkit::plugins::opener
