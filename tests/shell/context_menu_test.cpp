/*
 * Checks keep_editing_entries against a menu filled the way WebKit fills its context menu. For
 * each kind of spot, editable or not and with or without a selection, the function must cut the
 * menu down to the editing entries that fit there, and report whether nothing is left. The
 * function edits the menu in place, so each case builds a fresh menu and releases it afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/shell.h"

namespace zorva::shell {
namespace {

// The entries WebKit puts in its menu for a page, a link, an image, an editable field or a
// selection, with its separators and a submenu, in the order it lists them.
WebKitContextMenu* menu_like_webkits() {
  // Navigation entries come first, followed by a separator, so separators sit between groups as in
  // a real menu.
  WebKitContextMenu* menu = webkit_context_menu_new();
  const auto add = [menu](WebKitContextMenuItem* item) { webkit_context_menu_append(menu, item); };
  for (WebKitContextMenuAction action :
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
        WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD}) {
    add(webkit_context_menu_item_new_from_stock_action(action));
  }
  add(webkit_context_menu_item_new_separator());
  // Link, image, spelling and editing entries in one run. DELETE and PASTE_AS_PLAIN_TEXT are
  // editing actions that no case keeps, so the function must drop them too.
  for (WebKitContextMenuAction action :
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
        WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT}) {
    add(webkit_context_menu_item_new_from_stock_action(action));
  }
  add(webkit_context_menu_item_new_separator());
  // A submenu item and INSPECT_ELEMENT close the menu, so the filter also meets an item that owns
  // a nested menu.
  WebKitContextMenu* methods = webkit_context_menu_new();
  webkit_context_menu_append(
      methods, webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_UNICODE));
  add(webkit_context_menu_item_new_with_submenu("Input Methods", methods));
  add(webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT));
  return menu;
}

TEST(KeepEditingEntries, OnlyEditingWhereThereIsTextToEdit) {
  const struct {
    const char* where;
    bool editable, selection;
    std::vector<WebKitContextMenuAction> left;
  } cases[] = {
      {"a text box",
       true,
       false,
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
      {"selected text in a box",
       true,
       true,
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
      {"selected text of the page", false, true, {WEBKIT_CONTEXT_MENU_ACTION_COPY}},
      {"the page, a link or an image", false, false, {}},
  };
  for (const auto& c : cases) {
    WebKitContextMenu* menu = menu_like_webkits();
    // The return value must be true exactly when the expected list is empty, that is, only for the
    // page, link or image case, where every entry goes.
    EXPECT_EQ(keep_editing_entries(menu, c.editable, c.selection), c.left.empty()) << c.where;
    EXPECT_EQ(menu_actions(menu), c.left) << c.where;
    // Drops the test's reference to the menu built for this case.
    g_object_unref(menu);
  }
}

}  // namespace
}  // namespace zorva::shell
