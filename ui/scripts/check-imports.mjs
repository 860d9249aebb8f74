// Fails when the page's modules import each other in a circle, or when a module imports from a
// layer above its own. Layers, lowest first: core (the road to the program), i18n (texts),
// shared (DOM helpers, state holders), dialogs and update, page, then main.ts. Within page/, the
// rooms may use each other, but never in a circle.
//
// Every relative import counts, type-only ones too: a circle of types is still a circle to read.

import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const SRC = resolve(dirname(fileURLToPath(import.meta.url)), '../src');
const LAYERS = { core: 0, i18n: 1, testing: 1, shared: 2, dialogs: 3, update: 3, page: 4, 'main.ts': 5 };

function sources(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sources(path);
    return entry.name.endsWith('.ts') && !entry.name.endsWith('.test.ts') ? [path] : [];
  });
}

// `import … from '…'`, `export … from '…'`, a bare `import '…'` and `import('…')`.
const IMPORT = /(?:^|[\s;])(?:import|export)\s[^'"]*?from\s*['"](\.[^'"]+)['"]|(?:^|[\s;])import\s*\(?\s*['"](\.[^'"]+)['"]/g;

function resolveImport(from, specifier, known) {
  const base = resolve(dirname(from), specifier);
  const found = [`${base}.ts`, join(base, 'index.ts'), base].find((path) => known.has(path));
  if (!found) throw new Error(`${relative(SRC, from)} imports ${specifier}, which is not a page source`);
  return found;
}

const files = sources(SRC);
const known = new Set(files);
const graph = new Map(files.map((file) => {
  const text = readFileSync(file, 'utf8');
  const targets = [...text.matchAll(IMPORT)]
    .map((match) => match[1] ?? match[2])
    .filter((specifier) => !specifier.endsWith('.css'))
    .map((specifier) => resolveImport(file, specifier, known));
  return [file, [...new Set(targets)]];
}));

const name = (file) => relative(SRC, file);
const layerOf = (file) => {
  const top = name(file).split(/[\\/]/)[0];
  if (!(top in LAYERS)) throw new Error(`${name(file)} is in no layer: add its folder to LAYERS`);
  return LAYERS[top];
};

const faults = [];
for (const [file, targets] of graph) {
  for (const target of targets) {
    if (layerOf(target) > layerOf(file)) faults.push(`${name(file)} imports ${name(target)}, a layer above it`);
  }
}

// Depth-first search; a module met again while still on the path closes a circle.
const state = new Map();
const path = [];
function visit(file) {
  state.set(file, 'open');
  path.push(file);
  for (const target of graph.get(file)) {
    if (state.get(target) === 'open') {
      faults.push(`circle: ${[...path.slice(path.indexOf(target)), target].map(name).join(' -> ')}`);
    } else if (!state.has(target)) {
      visit(target);
    }
  }
  path.pop();
  state.set(file, 'done');
}
for (const file of files) if (!state.has(file)) visit(file);

if (faults.length) {
  console.error(faults.join('\n'));
  process.exit(1);
}
console.log(`${files.length} page modules, no circle, every import on its own layer or below`);
