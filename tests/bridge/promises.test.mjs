// What a compress run promises, held against the program's own check of each output with the
// same target: a minimum given alone is reached or the row warns, exact pixels stay exact in every
// format or the run fails and writes nothing, and a source already within the target never comes
// out larger. Runs the test bridge (ZORVA_BRIDGE) on the committed photos.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const bridge = process.env.ZORVA_BRIDGE;
assert.ok(bridge, 'ZORVA_BRIDGE names the test bridge');
const photos = fileURLToPath(new URL('../fixtures/photos/', import.meta.url));
const JPEG = join(photos, 'landscape_2mp_1632x1224.jpg'); // 372,484 bytes, quality 75
const PNG = join(photos, 'stream_480x320.png'); // 369,792 bytes

const work = mkdtempSync(join(tmpdir(), 'zorva-promises-'));
after(() => rmSync(work, { recursive: true, force: true }));
// The bridge starts like the program and reads its settings: keep it out of the real home.
const home = join(work, 'home');
const env = {
  ...process.env,
  HOME: home,
  XDG_CONFIG_HOME: join(home, 'config'),
  XDG_DATA_HOME: join(home, 'data'),
  XDG_CACHE_HOME: join(home, 'cache'),
};

// Runs the calls in one bridge session and answers each call's reply by its id.
function session(calls) {
  const input = calls.map((c, id) => JSON.stringify({ id, cmd: c.cmd, args: c.args })).join('\n');
  const run = spawnSync(bridge, [], { input, env, encoding: 'utf8', maxBuffer: 1 << 26 });
  assert.equal(run.status, 0, run.stderr);
  const replies = [];
  for (const line of run.stdout.split('\n').filter(Boolean)) {
    const reply = JSON.parse(line);
    if (typeof reply.id === 'number') replies[reply.id] = reply;
  }
  return calls.map((c, id) => {
    assert.ok(replies[id], `no reply to ${JSON.stringify(c)}`);
    assert.equal(replies[id].error, undefined, replies[id].error);
    return replies[id].json;
  });
}

// The key and arguments of a localized message.
function message(packed) {
  assert.equal(typeof packed, 'string');
  const [, key, args] = packed.split('\u0001');
  return { key, args: JSON.parse(args) };
}

const base = { maxKb: null, minKb: null, width: null, height: null, fit: 'within', format: 'jpeg' };
let folders = 0;

// Compresses each case's file with its options, each into a folder of its own, then checks every
// output against its case's target. Answers [{item, check, folder}] in case order.
function compressAndCheck(cases) {
  const runs = cases.map((c) => ({ ...c, outDir: join(work, `out-${++folders}`), options: { ...base, ...c.options } }));
  const items = session(
    runs.map((r) => ({ cmd: 'compress_batch', args: { args: { files: [r.file], outDir: r.outDir, options: r.options } } })),
  ).map((reply) => reply[0]);
  const target = (o) => ({ minKb: o.minKb, maxKb: o.maxKb, width: o.width, height: o.height, fit: o.fit, format: o.format });
  const written = items.map((item, i) => ({ item, run: runs[i] })).filter(({ item }) => item.result);
  const checks = session(written.map(({ item, run }) => ({ cmd: 'check_file', args: { path: item.result.output, target: target(run.options) } })));
  return items.map((item, i) => ({
    item,
    folder: runs[i].outDir,
    check: item.result ? checks[written.findIndex((w) => w.item === item)] : null,
  }));
}

test('a minimum given alone is reached, or the row warns that it was not', () => {
  const cases = [
    { name: 'PNG to JPEG, at least 200 KB', file: PNG, options: { minKb: 200 } },
    { name: 'JPEG to JPEG, at least 700 KB', file: JPEG, options: { minKb: 700 } },
    { name: 'out of reach', file: PNG, options: { minKb: 5000 } },
  ];
  const [low, high, unreachable] = compressAndCheck(cases);
  for (const [{ item, check }, minKb] of [[low, 200], [high, 700]]) {
    const row = item.result;
    assert.ok(row.outBytes >= minKb * 1024, `${row.outBytes} bytes under ${minKb} KB`);
    assert.equal(message(row.verdict).key, 'row.minimumMet');
    assert.equal(row.warning, null);
    assert.equal(row.floorMissed, false);
    assert.equal(check.pass, true, JSON.stringify(check.clauses));
  }
  const row = unreachable.item.result;
  assert.equal(row.quality, 100);
  assert.equal(row.floorMissed, true);
  assert.deepEqual(message(row.warning), {
    key: 'row.minimumMissed',
    args: { out: String(Math.floor(row.outBytes / 1024)), min: '5000' },
  });
  assert.equal(unreachable.check.pass, false);
});

test('exact pixels are kept in every format, or the run fails and writes nothing', () => {
  const exact = (format, maxKb) => ({ width: 413, height: 531, fit: 'exact', format, maxKb });
  const lossless = ['png', 'bmp', 'tiff'];
  const runs = compressAndCheck([
    ...lossless.map((format) => ({ file: JPEG, options: exact(format, 50) })),
    { file: JPEG, options: exact('jpeg', 50) },
    { file: JPEG, options: exact('webp', 50) },
    { file: JPEG, options: exact('png', 2000) },
  ]);
  lossless.forEach((format, i) => {
    const { item, folder } = runs[i];
    assert.equal(item.result, null);
    assert.deepEqual(message(item.error), {
      key: 'engine.exactLosslessMissed',
      args: { kb: '50', w: '413', h: '531', format: format.toUpperCase() },
    });
    assert.deepEqual(existsSync(folder) ? readdirSync(folder) : [], [], `${format} wrote a file`);
  });
  for (const { item, check } of runs.slice(lossless.length)) {
    assert.deepEqual([item.result.width, item.result.height], [413, 531]);
    assert.ok(!item.result.notes.some((n) => message(n).key === 'row.resized'));
    assert.equal(check.pass, true, JSON.stringify(check.clauses));
  }
});

test('a source already within the target never comes out larger', () => {
  const source = statSync(JPEG).size;
  const runs = compressAndCheck([
    { name: 'no target', file: JPEG, options: {} },
    { name: 'under 5 MB', file: JPEG, options: { maxKb: 5000 } },
    { name: 'within 300 to 500 KB', file: JPEG, options: { minKb: 300, maxKb: 500 } },
    { name: 'convert only', file: JPEG, options: { convertOnly: true } },
  ]);
  for (const { item, check } of runs) {
    const row = item.result;
    assert.ok(row.outBytes <= source, `${row.outBytes} bytes from a source of ${source}`);
    assert.deepEqual(
      row.notes.map(message).filter((n) => n.key === 'row.alreadyWithin'),
      [{ key: 'row.alreadyWithin', args: { kb: String(Math.floor(source / 1024)) } }],
    );
    assert.deepEqual([row.width, row.height], [1632, 1224]);
    assert.equal(row.warning, null);
    assert.equal(check.pass, true, JSON.stringify(check.clauses));
  }
  // Over its own target, or into another format, the source is no ceiling: the target is.
  const [over, converted] = compressAndCheck([
    { file: JPEG, options: { maxKb: 300 } },
    { file: PNG, options: {} },
  ]);
  assert.ok(over.item.result.outBytes <= 300 * 1000);
  assert.ok(over.item.result.quality > 5);
  for (const { item } of [over, converted]) {
    assert.ok(!item.result.notes.some((n) => message(n).key === 'row.alreadyWithin'));
  }
});
