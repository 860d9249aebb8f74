# Listens on the accessibility bus as a screen reader would and writes every notification that
# appears, with its text, the process that showed it and when it came, as one JSON line; "ready"
# once it listens.
import json
import sys
import time

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402


def heard(event):
    try:
        if not event.detail1 or event.source.get_role() != Atspi.Role.NOTIFICATION:
            return
        text = event.source.get_name()
        pid = event.source.get_process_id()
    except Exception:
        return
    # A page's alert is a notification too; its text is its content, not its name.
    if not text:
        return
    print(json.dumps({'pid': pid, 'text': text, 'at': time.time() * 1000}), flush=True)


Atspi.init()
listener = Atspi.EventListener.new(heard)
if not listener.register('object:state-changed:showing'):
    sys.exit('could not listen for notifications')
print('ready', flush=True)
Atspi.event_main()
