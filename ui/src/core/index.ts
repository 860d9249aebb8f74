// The page's only road to the program: command calls, events, the native pickers and message box,
// and the system opener. Everything else on the page goes through these functions.
//
// A call is a POST to ipc://localhost/<name> whose body is the JSON arguments (or raw bytes). The
// answer is JSON, or raw bytes for the image commands; a rejection comes back with status 400 and
// its one string as the body, and the promise rejects with that string.

import type { AnswerOf, ArgsOf, CommandName, MessageOptions, OpenOptions, SaveOptions } from './commands';

export type { AnswerOf, ArgsOf, CommandName, FileFilter, MessageOptions, OpenOptions, SaveOptions, UpdateInfo } from './commands';

const IPC_ORIGIN = 'ipc://localhost';

type Args = object | Uint8Array;

async function call(name: string, args: Args): Promise<unknown> {
  const raw = args instanceof Uint8Array;
  let response: Response;
  try {
    response = await fetch(`${IPC_ORIGIN}/${encodeURIComponent(name)}`, {
      method: 'POST',
      headers: { 'Content-Type': raw ? 'application/octet-stream' : 'application/json' },
      body: raw ? (args as Uint8Array<ArrayBuffer>) : JSON.stringify(args),
    });
  } catch (error) {
    throw `the call ${name} could not reach the program: ${String(error)}`;
  }
  return readAnswer(response);
}

// Turns the channel's answer into a value, or throws the rejection's text.
export async function readAnswer(response: Response): Promise<unknown> {
  if (!response.ok) throw await response.text();
  const type = response.headers.get('Content-Type') ?? '';
  if (type.startsWith('application/json')) return response.json();
  return new Uint8Array(await response.arrayBuffer());
}

// Calls one of the program's commands, named in the command map with its arguments and answer.
// Image commands answer with a Uint8Array. The arguments may be left out when none is required
// (when an empty record is a valid one).
export function invoke<N extends CommandName>(
  command: N,
  ...args: Record<never, never> extends ArgsOf<N> ? [ArgsOf<N>?] : [ArgsOf<N>]
): Promise<AnswerOf<N>> {
  return call(command, args[0] ?? {}) as Promise<AnswerOf<N>>;
}

// --- Events ---------------------------------------------------------------------------------------

type Handler = (payload: unknown) => void;
const handlers = new Map<string, Map<number, Handler>>();
let nextHandler = 0;

declare global {
  interface Window {
    __zorvaDeliver: (event: string, payload: unknown) => void;
  }
}

// The shell delivers every event through this one function, in the order the events were sent.
function deliver(event: string, payload: unknown): void {
  for (const handler of [...(handlers.get(event)?.values() ?? [])]) {
    try {
      handler(payload);
    } catch (error) {
      console.error(error);
    }
  }
}
window.__zorvaDeliver = deliver;

// Starts delivering `event` to `handler`; the promise gives the function that stops it.
export async function listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  const id = ++nextHandler;
  let byId = handlers.get(event);
  if (!byId) handlers.set(event, (byId = new Map()));
  byId.set(id, handler as Handler);
  await invoke('event|listen', { event, handler: id });
  return () => {
    handlers.get(event)?.delete(id);
    void invoke('event|unlisten', { event, handler: id });
  };
}

export interface Position {
  x: number;
  y: number;
}

// Files dragged over the window. Positions are physical pixels from the page's top-left corner.
export type DragDrop =
  | { type: 'enter'; paths: string[]; position: Position }
  | { type: 'over'; position: Position }
  | { type: 'drop'; paths: string[]; position: Position }
  | { type: 'leave' };

export const DRAG_EVENT = 'zorva://drag-drop';

export function onDragDrop(handler: (event: DragDrop) => void): Promise<() => void> {
  return listen<DragDrop>(DRAG_EVENT, handler);
}

// --- Native dialogs -----------------------------------------------------------------------------

// A native dialog takes the keyboard focus from the page, and the web view does not say where it
// is when the dialog closes: the control that opened it takes the focus again, anew, so that a
// screen reader reads it.
async function focusBack<T>(dialog: Promise<T>): Promise<T> {
  const opener = document.activeElement;
  try {
    return await dialog;
  } finally {
    const active = document.activeElement;
    if (opener instanceof HTMLElement && opener !== document.body && opener.isConnected && (active === opener || active === document.body)) {
      opener.blur();
      opener.focus();
    }
  }
}

// One path, several paths when `multiple`, or null when the user cancelled.
export function open(options: OpenOptions = {}): Promise<string | string[] | null> {
  return focusBack(invoke('dialog|open', { ...options }));
}

// The chosen path, or null when the user cancelled.
export function save(options: SaveOptions = {}): Promise<string | null> {
  return focusBack(invoke('dialog|save', { ...options }));
}

// Shows the message box; answers with the button the user chose ("Ok" or "Cancel").
export function message(text: string, options: MessageOptions = {}): Promise<'Ok' | 'Cancel'> {
  return invoke('dialog|message', { message: text, ...options });
}

// --- The system opener -----------------------------------------------------------------------------

// Opens an http(s) address with the system's handler; other addresses are refused.
export async function openUrl(url: string): Promise<void> {
  await invoke('opener|open_url', { url });
}

// Shows the file selected in its folder.
export async function revealItemInDir(path: string): Promise<void> {
  await invoke('opener|reveal_item_in_dir', { path });
}
