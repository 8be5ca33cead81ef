// The command bridge in a WebKitGTK web view.
//
// The bridge's own script runs in an isolated script world, the only world that can post to the
// message handler; the page API and the page scripts run in the page's world. Replies go back to
// the frame that asked through its WebKitScriptMessageReply. Plugin commands may answer on any
// thread: the reply is handed to the main thread first.
#include <glib.h>
#include <jsc/jsc.h>

#include <cstring>
#include <memory>
#include <string>

#include "toolkit/app/main_loop.h"
#include "toolkit/ipc/bridge.h"
#include "toolkit/ipc/message.h"
#include "toolkit/webview/gobject_ptr_gtk.h"
#include "toolkit/webview/window_impl_gtk.h"

namespace toolkit::webview::gtk {
namespace {

void add_script(WebKitUserContentManager* content, std::string_view source, const char* world) {
  const std::string text(source);
  auto script = UserScriptRef::adopt(
      world
          ? webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr)
          : webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

// One call waiting for its answer. Released on the main thread only.
struct PendingReply {
  ScriptMessageReplyRef reply;
  ObjectRef<JSCContext> context;
};

// Either outcome returns the reply's JSON text, which the bridge script hands to the page. A
// rejection is not sent as the post's error message: that is a C string, and would cut an error
// text at its first NUL.
void answer(PendingReply& pending, const ipc::Reply& reply) {
  const std::string text = ipc::encode_reply(reply);
  auto value =
      ObjectRef<JSCValue>::adopt(jsc_value_new_string(pending.context.get(), text.c_str()));
  webkit_script_message_reply_return_value(pending.reply.get(), value.get());
}

// Delivers on the main thread: at once when called there, otherwise through the main loop.
void deliver(std::shared_ptr<PendingReply> pending, ipc::Reply reply) {
  if (g_main_context_is_owner(g_main_context_default())) {
    answer(*pending, reply);
    return;
  }
  struct Delivery {
    std::shared_ptr<PendingReply> pending;
    ipc::Reply reply;
  };
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto& delivery = *static_cast<Delivery*>(data);
        answer(*delivery.pending, delivery.reply);
        return G_SOURCE_REMOVE;
      },
      new Delivery{std::move(pending), std::move(reply)},
      [](gpointer data) { delete static_cast<Delivery*>(data); });
}

// The message as JSON text in UTF-8, read once from the JavaScript value and used where it lies:
// the isolated script may post a JSON string or a structured value.
GBytes* json_bytes(JSCValue* value) {
  if (jsc_value_is_string(value)) return jsc_value_to_string_as_bytes(value);
  char* text = jsc_value_to_json(value, 0);
  return text ? g_bytes_new_take(text, std::strlen(text)) : nullptr;
}

struct MessageText {
  explicit MessageText(JSCValue* value) : bytes(json_bytes(value), &g_bytes_unref) {}
  std::string_view view() const {
    if (!bytes) return "null";
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return {data, size};
  }
  std::unique_ptr<GBytes, decltype(&g_bytes_unref)> bytes;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto& impl = *static_cast<Window::Impl*>(data);
  auto pending = std::make_shared<PendingReply>(
      PendingReply{ScriptMessageReplyRef::share(reply, &webkit_script_message_reply_ref),
                   ObjectRef<JSCContext>::share(jsc_value_get_context(value))});
  // The sink gives up its reference when it delivers, so the last one is dropped on the main
  // thread.
  ipc::Responder responder([pending = std::move(pending)](ipc::Reply answer) mutable {
    deliver(std::move(pending), std::move(answer));
  });
  const MessageText message(value);
  guarded([&] {
    ipc::handle_message(impl.app, impl.label, impl.label, message.view(), std::move(responder));
  });
  return TRUE;
}

}  // namespace

void attach_bridge(Window::Impl& impl) {
  WebKitUserContentManager* content = impl.content;
  add_script(content, ipc::bridge_world_script(), ipc::kScriptWorld);
  add_script(content, ipc::page_api_script(), nullptr);
  const auto& app = impl.app.app();
  if (app.config().freeze_prototype)
    add_script(content, "Object.freeze(Object.prototype);", nullptr);
  for (const auto& plugin : app.plugins()) {
    if (plugin.page_script) add_script(content, *plugin.page_script, nullptr);
  }
  if (const auto& scripts = app.context().page_scripts) {
    for (const auto& script : *scripts) add_script(content, script, nullptr);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, ipc::kMessageHandler, ipc::kScriptWorld);
  const std::string signal =
      std::string("script-message-with-reply-received::") + ipc::kMessageHandler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), &impl);
}

}  // namespace toolkit::webview::gtk
