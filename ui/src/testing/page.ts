// Loads the page's document into the test window and starts its script afresh, with the program
// answered by `answer` (a command that it does not answer is rejected, as outside the program).

import { vi } from 'vitest';
import html from '../../index.html?raw';

export type Answer = (command: string, args: unknown) => unknown;

export interface Started {
  calls: string[];
  // The handlers that the page subscribed, by event name.
  handlers: Map<string, (payload: never) => void>;
  settled: Promise<void>;
}

export async function startPage(answer: Answer): Promise<Started> {
  vi.resetModules();
  document.documentElement.lang = 'en';
  document.body.innerHTML = /<body>([\s\S]*)<\/body>/.exec(html)![1]!;
  const calls: string[] = [];
  const handlers = new Map<string, (payload: never) => void>();
  const invoke = async (command: string, args?: unknown) => {
    calls.push(command);
    const value = answer(command, args);
    if (value instanceof Error) throw value.message;
    if (value === undefined) throw `Command ${command} not found`;
    return value;
  };
  const listen = async (event: string, handler: (payload: never) => void) => {
    calls.push(`listen ${event}`);
    handlers.set(event, handler);
    return () => undefined;
  };
  vi.doMock('../core', () => ({
    invoke,
    listen,
    onDragDrop: (handler: (payload: never) => void) => listen('zorva://drag-drop', handler),
    revealItemInDir: (path: string) => invoke('reveal', { path }),
  }));
  const startup = await import('../page/startup');
  startup.startPage();
  // The sequence's last step subscribes to the window's drag events.
  const settled = vi.waitFor(() => {
    if (!handlers.has('zorva://drag-drop')) throw new Error('the start-up sequence is still running');
  });
  return { calls, handlers, settled };
}
