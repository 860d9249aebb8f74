# Listens on the accessibility bus as a screen reader would and writes every announcement, with the
# process that made it and when it came, as one JSON line; "ready" once it listens.
import json
import sys
import time

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402


def heard(event):
    try:
        pid = event.source.get_process_id()
    except Exception:
        pid = None
    print(json.dumps({'pid': pid, 'text': str(event.any_data), 'at': time.time() * 1000}), flush=True)


Atspi.init()
listener = Atspi.EventListener.new(heard)
if not listener.register('object:announcement'):
    sys.exit('could not listen for announcements')
print('ready', flush=True)
Atspi.event_main()
