/*
 * Shows a message in a non-modal GTK message dialog, parented to the named window when it is
 * found. Any response destroys the dialog. A heap copy of the close callback runs from the
 * "destroy" handler and is deleted by that handler's destroy notify.
 */
#include <gtk/gtk.h>

#include "toolkit/app/main_loop.h"
#include "toolkit/plugins/message_dialog.h"
#include "toolkit/webview/window_builder.h"

namespace toolkit::plugins::dialog {
namespace {

// Info, and any value not listed, fall through to GTK_MESSAGE_INFO.
GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::kWarning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::kError:
      return GTK_MESSAGE_ERROR;
    case MessageKind::kInfo:
      break;
  }
  return GTK_MESSAGE_INFO;
}

}  // namespace

void show_message(const AppHandle& app, std::string_view window_label, MessageOptions options,
                  std::function<void()> closed) {
  GtkWindow* parent = nullptr;
  if (auto window = webview::find_window(app, std::string(window_label))) {
    parent = static_cast<GtkWindow*>(window->native_window());
  }
  // With a custom OK label the stock buttons are left out and one button with that label is added,
  // answering GTK_RESPONSE_OK. The message passes through "%s", so percent signs in it are not
  // read as format directives.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GTK_DIALOG_DESTROY_WITH_PARENT, message_type(options.kind),
      options.ok_label ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s", options.message.c_str());
  if (options.ok_label) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label->c_str(), GTK_RESPONSE_OK);
  }
  gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  // Not modal: the page stays usable while the message is shown.
  gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  // "destroy" comes once, whether the user answered or the parent window went away.
  auto* done = new std::function<void()>(std::move(closed));
  g_signal_connect_data(
      dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        // The callback runs inside guarded, and the std::function it calls is the heap copy made
        // above.
        guarded([&] { (*static_cast<std::function<void()>*>(data))(); });
      }),
      done, [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
      G_CONNECT_DEFAULT);
  gtk_widget_show(dialog);
}

}  // namespace toolkit::plugins::dialog
