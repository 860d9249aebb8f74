// WebKit's own context menu, cut down to editing text: its Back, Forward, Stop and Reload would
// take the page away (Reload throws away the list, the crops and the results without asking).
#include "shell/shell.h"

namespace zorva::shell {

namespace {

bool is_kept(WebKitContextMenuAction action, bool editable, bool selection) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return editable;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return editable || selection;
    default:
      return false;
  }
}

}  // namespace

bool keep_editing_entries(WebKitContextMenu* menu, bool editable, bool selection) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* at = items; at != nullptr; at = at->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(at->data);
    if (!is_kept(webkit_context_menu_item_get_stock_action(item), editable, selection))
      webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0;
}

std::vector<WebKitContextMenuAction> menu_actions(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuAction> actions;
  for (GList* at = webkit_context_menu_get_items(menu); at != nullptr; at = at->next) {
    actions.push_back(
        webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(at->data)));
  }
  return actions;
}

}  // namespace zorva::shell
