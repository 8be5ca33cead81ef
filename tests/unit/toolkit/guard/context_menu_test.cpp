// The context menu that the engine builds, filtered by the window's guard: nothing that opens a
// second window or saves a file.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "toolkit/guard/engine_guard_gtk.h"

namespace {

using Actions = std::vector<WebKitContextMenuAction>;

// Makes an item from a stock action, so menus can be compared by action alone.
WebKitContextMenuItem* stock(WebKitContextMenuAction action) {
  return webkit_context_menu_item_new_from_stock_action(action);
}

// Lists the stock action of each top-level item in order. The submenu's children are not walked;
// its own item reports the custom action, as kKeptTop expects.
Actions actions_of(WebKitContextMenu* menu) {
  Actions actions;
  for (GList* entry = webkit_context_menu_get_items(menu); entry; entry = entry->next) {
    actions.push_back(webkit_context_menu_item_get_stock_action(
        static_cast<WebKitContextMenuItem*>(entry->data)));
  }
  return actions;
}

// The menu the engine shows over a link with an image, and a submenu of media entries.
WebKitContextMenu* engine_menu(WebKitContextMenu** submenu_out) {
  // The submenu is built first so the top menu can end with an item holding it. Its pointer is
  // handed back so tests can check it after filtering, which changes it in place.
  WebKitContextMenu* submenu = webkit_context_menu_new();
  for (auto action :
       {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD}) {
    webkit_context_menu_append(submenu, stock(action));
  }
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (auto action :
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT}) {
    webkit_context_menu_append(menu, stock(action));
  }
  webkit_context_menu_append(menu, webkit_context_menu_item_new_with_submenu("Ortam", submenu));
  *submenu_out = submenu;
  return menu;
}

// The expected top level after filtering. Only opening a link in place, the copy and paste entries
// and the submenu item stay, in their original order. Every new-window, download and inspect entry
// is gone.
const Actions kKeptTop = {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
                          WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
                          WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD,
                          WEBKIT_CONTEXT_MENU_ACTION_COPY,
                          WEBKIT_CONTEXT_MENU_ACTION_PASTE,
                          WEBKIT_CONTEXT_MENU_ACTION_CUSTOM};  // the submenu's own item
// In the submenu only play and copying the video link survive.
const Actions kKeptSub = {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY,
                          WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD};

TEST(ContextMenu, KeepsNoEntryThatOpensAWindowOrSavesAFile) {
  WebKitContextMenu* submenu = nullptr;
  WebKitContextMenu* menu = engine_menu(&submenu);
  // Filters the menu in place, reaching into the submenu too.
  toolkit::guard::remove_refused_menu_items(menu);
  EXPECT_EQ(actions_of(menu), kKeptTop);
  EXPECT_EQ(actions_of(submenu), kKeptSub);
  g_object_unref(menu);
}

TEST(ContextMenu, IsFilteredWhenTheViewShowsIt) {
  // g_object_ref_sink takes the new view's floating reference, so the test owns it and can release
  // it at the end.
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
  toolkit::guard::attach_engine_guard(view, {});
  WebKitContextMenu* submenu = nullptr;
  WebKitContextMenu* menu = engine_menu(&submenu);
  // handled starts TRUE so the test can see the guard's handler set it to FALSE.
  gboolean handled = TRUE;
  // Emitting "context-menu" by hand, with no event or hit test, runs the guard's handler as the
  // engine would. Its return value lands in handled.
  g_signal_emit_by_name(view, "context-menu", menu, nullptr, nullptr, &handled);
  EXPECT_FALSE(handled);  // what is left is shown
  EXPECT_EQ(actions_of(menu), kKeptTop);
  EXPECT_EQ(actions_of(submenu), kKeptSub);

  // A menu of refused entries only is not shown at all.
  WebKitContextMenu* refused = webkit_context_menu_new();
  webkit_context_menu_append(refused, stock(WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK));
  webkit_context_menu_append(refused, stock(WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW));
  // handled starts FALSE this time, the opposite of what the guard must return.
  handled = FALSE;
  g_signal_emit_by_name(view, "context-menu", refused, nullptr, nullptr, &handled);
  EXPECT_TRUE(handled);
  // The refused entries are removed even though the menu is not shown.
  EXPECT_EQ(webkit_context_menu_get_n_items(refused), 0u);

  g_object_unref(refused);
  g_object_unref(menu);
  g_object_unref(view);
}

}  // namespace

// GTK is initialised before googletest reads the arguments, and before any test makes a view or a
// menu.
int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
