// Message dialogs: the neutral contract; message_dialog_gtk.cpp shows them with GTK.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/app/app.h"

namespace toolkit::plugins::dialog {

enum class MessageKind : std::uint8_t { kInfo, kWarning, kError };

struct MessageOptions {
  std::string message;
  std::string title;
  MessageKind kind = MessageKind::kInfo;
  std::optional<std::string> ok_label;
};

// Shows the message above the window `window_label` (when it exists) and returns at once: the
// dialog blocks neither the page nor the main loop. `closed` runs on the main thread once the user
// has dismissed the dialog, or when the dialog is destroyed with its window.
void show_message(const AppHandle& app, std::string_view window_label, MessageOptions options,
                  std::function<void()> closed);

}  // namespace toolkit::plugins::dialog
