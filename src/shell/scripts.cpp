// The two scripts that run in every page before its own: the message box behind window.alert and
// window.confirm, and the link-click handler of the opener.
#include "shell/shell.h"

namespace zorva::shell {

namespace {

// window.alert returns at once; window.confirm returns a promise that resolves to true only when
// the user chose OK.
constexpr const char* kDialogScript = R"JS((() => {
  const ask = (text, buttons) =>
    fetch('ipc://localhost/dialog%7Cmessage', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ message: text === undefined ? '' : String(text), buttons }),
    }).then((response) => (response.ok ? response.json() : 'Cancel'));
  window.alert = (text) => {
    ask(text, 'Ok').catch(() => {});
  };
  window.confirm = (text) => ask(text, 'OkCancel').then((answer) => answer === 'Ok', () => false);
})();
)JS";

// A primary click on a link meant for a new window (target _blank, or Ctrl or Shift held) with
// an http(s) address opens it with the system's handler instead.
constexpr const char* kLinkClickScript = R"JS((() => {
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event
      .composedPath()
      .find((node) => node instanceof Node && node.nodeName.toUpperCase() === 'A');
    if (!anchor || !anchor.href) return;
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(anchor.href);
    } catch {
      return;
    }
    if (!['http:', 'https:'].includes(url.protocol)) return;
    event.preventDefault();
    fetch('ipc://localhost/opener%7Copen_url', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ url: url.href }),
    }).catch(() => {});
  });
})();
)JS";

}  // namespace

void register_dialogs(ShellBuilder& builder, std::unique_ptr<Dialogs> dialogs) {
  builder.dialogs = std::move(dialogs);
  builder.init_scripts.push_back(kDialogScript);
}

void register_opener(ShellBuilder& builder, std::unique_ptr<Desktop> desktop) {
  builder.desktop = std::move(desktop);
  builder.init_scripts.push_back(kLinkClickScript);
}

}  // namespace zorva::shell
