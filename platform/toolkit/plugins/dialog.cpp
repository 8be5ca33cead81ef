/*
 * Registers the dialog plugin. Its message command reads the call's arguments and validates the
 * kind, then shows a native dialog through show_message without waiting. The call's responder is
 * held by the close callback, so the call is answered with null only when the dialog closes. The
 * page script turns alert into a call of that command.
 */
#include "toolkit/plugins/dialog.h"

#include "toolkit/app/app.h"
#include "toolkit/ipc/args.h"
#include "toolkit/plugins/message_dialog.h"

namespace toolkit::plugins::dialog {
namespace {

// The script does nothing without the bridge object. alert() with no argument or with undefined
// sends an empty message, and any other value is converted with String(). A failed invoke is
// swallowed.
constexpr std::string_view kPageScript = R"JS((() => {
  'use strict';
  const bridge = window.__toolkit;
  if (!bridge) return;
  const invoke = bridge.invoke;
  // alert() shows a native message dialog and returns at once.
  window.alert = function alert(message) {
    const text = arguments.length === 0 || message === undefined ? '' : String(message);
    invoke('plugin:dialog|message', {message: text}).catch(() => {});
  };
})();
)JS";

// A missing kind means info. Any text other than the three names is an error that quotes it, so
// "notice" is rejected.
std::expected<MessageKind, std::string> kind_from(const std::optional<std::string>& text) {
  if (!text || *text == "info") return MessageKind::kInfo;
  if (*text == "warning") return MessageKind::kWarning;
  if (*text == "error") return MessageKind::kError;
  return std::unexpected("invalid args `kind` for command `message`: unknown message kind `" +
                         *text + "`, expected info, warning or error");
}

// plugin:dialog|message {message, title?, kind?, okLabel?}: shows the message; the call is
// answered (with null) when the user closes the dialog.
void message_command(AppHandle& app, ipc::Invoke call) {
  auto message = ipc::read_arg<std::string>(call, "message", "message");
  if (!message) return call.responder.reject(message.error());
  auto title = ipc::read_arg<std::optional<std::string>>(call, "message", "title");
  if (!title) return call.responder.reject(title.error());
  auto kind_text = ipc::read_arg<std::optional<std::string>>(call, "message", "kind");
  if (!kind_text) return call.responder.reject(kind_text.error());
  auto kind = kind_from(*kind_text);
  if (!kind) return call.responder.reject(kind.error());
  auto ok_label = ipc::read_arg<std::optional<std::string>>(call, "message", "okLabel");
  if (!ok_label) return call.responder.reject(ok_label.error());

  MessageOptions options{.message = std::move(*message),
                         .title = title->value_or(app.config().product_name),
                         .kind = *kind,
                         .ok_label = std::move(*ok_label)};
  // Moving the responder into a shared pointer lets the copyable close callback hold it. That
  // callback resolves the call with null once the dialog is gone.
  auto responder = std::make_shared<ipc::Responder>(std::move(call.responder));
  show_message(app, call.source.window_label, std::move(options),
               [responder] { responder->resolve(nullptr); });
}

}  // namespace

std::string_view page_script() {
  return kPageScript;
}

std::expected<Plugin, std::string> build() {
  return PluginBuilder("dialog")
      .page_script(std::string(kPageScript))
      .command("message", &message_command)
      .build();
}

}  // namespace toolkit::plugins::dialog
