import { expect, test } from 'vitest';
import dispatch from '../../../src/app/dispatch.cpp?raw';
import context from '../../../src/context/context.cpp?raw';
import { COMMANDS, type CommandName } from './commands';

// The quoted names of one constant table in the core's source, e.g. `kCommands[] = { {"name", …}, … };`.
function tableNames(source: string, table: string): string[] {
  const body = new RegExp(`\\b${table}\\[\\]\\s*=\\s*\\{([\\s\\S]*?)\\n\\};`).exec(source)?.[1];
  if (body === undefined) throw new Error(`the core's source has no table ${table}`);
  return [...body.matchAll(/"([^"]+)"/g)].map((match) => match[1]!).sort();
}

const names = Object.keys(COMMANDS) as CommandName[];
const notInCore = names.filter((name) => COMMANDS[name].notInCore);

test("the page's commands are the core's command table and those it calls on purpose", () => {
  const core = tableNames(dispatch, 'kCommands');
  expect(core.length).toBeGreaterThan(20);
  const pageCore = names.filter((name) => !name.includes('|') && !notInCore.includes(name)).sort();
  expect(pageCore).toEqual(core);
  expect(notInCore).toEqual(['stage_picked']);
  for (const name of notInCore) expect(core).not.toContain(name);
});

test("the page's shell services are the ones the shell grants", () => {
  expect(names.filter((name) => name.includes('|')).sort()).toEqual(tableNames(context, 'kGrantedServices'));
});
