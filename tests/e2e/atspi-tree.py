# Writes what the accessibility bus shows of one process's window, as a screen reader reads it: one
# JSON line per object that has a DOM id or is a menu's item, with its role, name, states and id.
import json
import sys

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

pid = int(sys.argv[1])


def walk(node, depth=0):
    if depth > 60:
        return
    try:
        attributes = node.get_attributes() or {}
    except Exception:
        attributes = {}
    role = node.get_role_name()
    if 'id' in attributes or 'menu item' in role:
        states = node.get_state_set().get_states()
        print(json.dumps({
            'id': attributes.get('id'),
            'role': role,
            'name': node.get_name(),
            'states': sorted(Atspi.StateType(s).value_nick for s in states),
        }, ensure_ascii=False), flush=True)
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            walk(child, depth + 1)


desktop = Atspi.get_desktop(0)
for index in range(desktop.get_child_count()):
    application = desktop.get_child_at_index(index)
    if application is not None and application.get_process_id() == pid:
        walk(application)
