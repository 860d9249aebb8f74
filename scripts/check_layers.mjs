#!/usr/bin/env node
// Checks the core's include graph against its layers. The layers are the CMake libraries' own
// dependencies (target_link_libraries in src/*/CMakeLists.txt), so they are written once: a folder
// may include the headers of the folders its libraries depend on, directly or through others,
// and of no other. The folders' dependencies must form no circle, and neither may the includes
// between files. Prints each folder with its layer (0 for a folder that depends on none).
//
//   node scripts/check_layers.mjs [source folder, default src]
import { readdirSync, readFileSync, existsSync, statSync } from 'node:fs';
import { join, relative, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), '..', 'src');
const problems = [];
const folders = readdirSync(root).filter((name) => statSync(join(root, name)).isDirectory()).sort();

// The libraries each folder builds, and the libraries they link.
const folderOf = new Map();
const links = new Map(folders.map((folder) => [folder, new Set()]));
for (const folder of folders) {
  const file = join(root, folder, 'CMakeLists.txt');
  if (!existsSync(file)) continue;
  const text = readFileSync(file, 'utf8').replace(/#.*$/gm, '');
  for (const [, target] of text.matchAll(/add_(?:library|executable)\(\s*(\w+)/g)) folderOf.set(target, folder);
  for (const [, , list] of text.matchAll(/target_link_libraries\(\s*(\w+)([^)]*)\)/g)) {
    for (const name of list.match(/\bzorva_\w+/g) ?? []) links.get(folder).add(name);
  }
}
const deps = new Map(folders.map((folder) => [
  folder,
  [...links.get(folder)].map((target) => folderOf.get(target)).filter((f) => f && f !== folder),
]));

// Layers by depth; a circle among the folders is reported and leaves them without one.
const layer = new Map();
const visiting = new Set();
function layerOf(folder, path) {
  if (layer.has(folder)) return layer.get(folder);
  if (visiting.has(folder)) {
    problems.push(`the libraries' dependencies form a circle: ${[...path.slice(path.indexOf(folder)), folder].join(' -> ')}`);
    return 0;
  }
  visiting.add(folder);
  const depth = Math.max(-1, ...deps.get(folder).map((dep) => layerOf(dep, [...path, folder]))) + 1;
  visiting.delete(folder);
  layer.set(folder, depth);
  return depth;
}
folders.forEach((folder) => layerOf(folder, []));

const below = new Map();
function reachable(folder) {
  if (!below.has(folder)) {
    const found = new Set();
    below.set(folder, found);
    for (const dep of deps.get(folder)) {
      found.add(dep);
      reachable(dep).forEach((f) => found.add(f));
    }
  }
  return below.get(folder);
}

// Every quoted include of a source file, as a path under the source folder.
const includes = new Map();
for (const folder of folders) {
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (/\.(h|cpp)$/.test(name)) {
        const text = readFileSync(path, 'utf8');
        const file = relative(root, path);
        includes.set(file, [...text.matchAll(/^\s*#\s*include\s+"([^"]+)"/gm)].map((m) => m[1]));
      }
    }
  };
  walk(join(root, folder));
}
for (const [file, targets] of includes) {
  const from = file.split('/')[0];
  for (const target of targets) {
    const to = target.split('/')[0];
    if (!target.includes('/') || to === from || !folders.includes(to)) continue;
    if (!reachable(from).has(to)) {
      problems.push(`${file} includes ${target}, but ${from}/ (layer ${layer.get(from)}) does not ` +
                    `depend on ${to}/ (layer ${layer.get(to)})`);
    }
  }
}

// A circle of includes between files, which #pragma once would otherwise hide.
const state = new Map();  // 1: on the current path, 2: done
function visit(file, path) {
  if (state.get(file) === 2) return;
  if (state.get(file) === 1) {
    problems.push(`the includes form a circle: ${[...path.slice(path.indexOf(file)), file].join(' -> ')}`);
    return;
  }
  state.set(file, 1);
  for (const target of includes.get(file) ?? []) {
    const resolved = includes.has(target) ? target : join(dirname(file), target);
    if (includes.has(resolved)) visit(resolved, [...path, file]);
  }
  state.set(file, 2);
}
[...includes.keys()].sort().forEach((file) => visit(file, []));

for (const folder of [...folders].sort((a, b) => layer.get(a) - layer.get(b) || a.localeCompare(b))) {
  console.log(`${layer.get(folder)}  ${folder}/ -> ${deps.get(folder).sort().join(', ') || '(nothing)'}`);
}
if (problems.length > 0) {
  problems.forEach((problem) => console.error(`check_layers: ${problem}`));
  process.exit(1);
}
console.log('check_layers: every include points down a layer, and none forms a circle');
