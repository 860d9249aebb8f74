// The file list in the real window: the drop zone during a drag, which dropped files are added,
// and the rows that a batch of the real core fills through its progress events.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { openWindow } from './harness.mjs';

const FIXTURES = resolve('../fixtures/images');
const work = mkdtempSync(join(tmpdir(), 'zorva-files-'));
let window;
before(async () => {
  window = await openWindow({ languages: ['en-US'] });
  await window.waitForStartUp();
});
after(async () => {
  await window?.close();
  rmSync(work, { recursive: true, force: true });
});

const dropZone = () => window.exec(`
  const $ = (id) => document.getElementById(id);
  return [$('drop').classList.contains('hover'), $('drop-title').textContent];`);

const listed = () => window.exec(`
  const $ = (id) => document.getElementById(id);
  return {
    names: [...document.querySelectorAll('#results tbody td:first-child')].map((td) => td.firstChild.textContent),
    statuses: [...document.querySelectorAll('#results tbody td:nth-child(5)')].map((td) => td.textContent),
    banner: $('banner').hidden ? null : $('banner').textContent,
    counts: [$('results-count').textContent, $('queued').hidden ? null : $('queued').textContent, $('results-hint').textContent],
    shown: [!$('results-section').hidden, !$('go').disabled, !$('clear').disabled, !$('sample').hidden, $('drop-title').textContent],
  };`);

test('the drop zone counts the images a drag brings, keeps that count while it moves, and idles after', async () => {
  const cases = [
    // [drag event, drop zone lit, its title]
    [{ type: 'enter', paths: ['/p/a.jpg', '/p/b.txt', '/p/c.png'], x: 5, y: 5 }, true, 'Release to add 2 images'],
    [{ type: 'over', x: 9, y: 9 }, true, 'Release to add 2 images'],
    [{ type: 'leave' }, false, 'Drop images here'],
    [{ type: 'enter', paths: ['/p/one.webp'], x: 5, y: 5 }, true, 'Release to add 1 image'],
    [{ type: 'leave' }, false, 'Drop images here'],
    // A move the zone did not see come in, or a drag of no image at all.
    [{ type: 'over', x: 2, y: 2 }, true, 'Release to drop'],
    [{ type: 'leave' }, false, 'Drop images here'],
    [{ type: 'enter', paths: ['/p/notes.txt'], x: 5, y: 5 }, true, 'Release to drop'],
    [{ type: 'leave' }, false, 'Drop images here'],
  ];
  for (const [event, lit, title] of cases) {
    await window.drag(event);
    assert.deepEqual(await dropZone(), [lit, title], JSON.stringify(event));
  }
  assert.equal((await listed()).names.length, 0, 'a drag that leaves adds nothing');
});

test('only image files are added, each once, and the banner says why nothing was', async () => {
  await window.drop(['/p/photo.JPG', '/p/a.jfif', 'C:\\p\\b.exr', '/p/archive.zip', '/p/no-point', '/p.jpg/folder']);
  assert.deepEqual(await listed(), {
    names: ['photo.JPG', 'a.jfif', 'b.exr'],
    statuses: ['Queued', 'Queued', 'Queued'],
    banner: null,
    counts: ['3 images in the list', '3 images ready, listed below', ''],
    shown: [true, true, true, false, 'Drop more images here'],
  });
  const cases = [
    // [dropped, banner, names after]
    [['/p/notes.txt', '/p/archive.zip'], 'Nothing added: none of those files is an image Zorva reads.', ['photo.JPG', 'a.jfif', 'b.exr']],
    [['/p/photo.JPG', 'C:\\p\\b.exr'], 'Nothing added: those images are already in the list.', ['photo.JPG', 'a.jfif', 'b.exr']],
    [['/p/new.png', '/p/a.jfif'], null, ['photo.JPG', 'a.jfif', 'b.exr', 'new.png']],
  ];
  for (const [dropped, banner, names] of cases) {
    await window.drop(dropped);
    const after = await listed();
    assert.deepEqual([after.banner, after.names], [banner, names], dropped.join(' '));
  }
});

test('a batch of the real core fills each listed row from its progress, and ignores files not listed', async () => {
  const own = await openWindow({ languages: ['en-US'] });
  try {
    await own.waitForStartUp();
    const sample = (await own.call('stage_sample', {})).value;
    const file = (name, from) => {
      copyFileSync(from, join(work, name));
      return join(work, name);
    };
    const within = file('within.jpg', sample);
    const plain = file('plain.jpg', sample);
    const small = file('small.jpg', join(FIXTURES, 'quad.jpg'));
    const elsewhere = file('elsewhere.jpg', join(FIXTURES, 'quad.jpg'));
    const gone = join(work, 'gone.jpg');
    await own.drop([within, plain, small, gone]);

    const batches = [
      [[within], { minKb: 1, maxKb: 500 }],
      [[plain], { maxKb: 500 }],
      [[small, elsewhere], { minKb: 500, maxKb: 600 }],
      [[gone], { maxKb: 50 }],
    ];
    const items = [];
    for (const [files, target] of batches) {
      const answer = await own.call('compress_batch', { args: { files, outDir: work, options: { fit: 'within', format: 'jpeg', ...target } } });
      assert.equal(answer.ok, true, JSON.stringify(answer));
      items.push(...answer.value);
    }
    await own.waitFor("return document.getElementById('results-hint').textContent === '4 of 4 done'");
    const rows = await own.exec(`
      return [...document.querySelectorAll('#results tbody tr')].map((tr) => [...tr.children].map((td) =>
        ({ text: td.textContent, parts: [...td.children].map((e) => [e.tagName, e.className, e.textContent, e.title]) })));`);
    const [withinRow, plainRow, smallRow, goneRow] = rows;

    const out = /^Within range: (\d+) KB \(limits 1 to 500 KB\)$/.exec(withinRow[4].parts[0][2]);
    assert.ok(out, withinRow[4].parts[0][2]);
    assert.equal(withinRow[4].parts[0][1], 'ok');
    assert.deepEqual([withinRow[0].parts[0][2], ...withinRow.slice(1, 4).map((cell) => cell.text)], ['within.jpg', '437 KB', `${out[1]} KB`, '2400×1600']);
    // The sample is a JPEG already within the target: the output is kept no larger than it.
    assert.deepEqual(withinRow[4].parts[1].slice(1, 3), ['note', 'Already within the target: kept no larger than the original (437 KB)']);
    assert.match(withinRow[4].parts[2][2], /^Size: \d+ KB at 1,024 bytes per KB, \d+ KB at 1,000 bytes per KB$/);
    assert.equal(withinRow[4].parts[2][1], 'note');
    const output = items.find((item) => item.file === within).result.output;
    assert.deepEqual(withinRow[5].parts, [
      ['BUTTON', 'link', 'Show', output],
      ['BUTTON', 'link compare-btn', 'Compare', "See the original beside this file at the file's real pixels, before you upload it."],
    ]);

    assert.deepEqual([plainRow[4].parts[0][1], plainRow[4].parts[0][2]], ['ok', 'Done']);
    assert.deepEqual(smallRow.slice(1, 4).map((cell) => cell.text), ['1 KB', '1 KB', '16×12']);
    assert.deepEqual(smallRow[4].parts[0].slice(1, 3), ['err',
      'Below the minimum: 1 KB (limits 500 to 600 KB). This image cannot reach 500 KB at its own size, and Zorva does not enlarge an image to gain bytes.']);
    assert.deepEqual([goneRow[0].parts[0][2], ...goneRow.slice(1).map((cell) => cell.text)], ['gone.jpg', '', '', '', 'Could not read the file: No such file or directory', '']);
    assert.equal(goneRow[4].parts[0][1], 'err');

    // Show asks the desktop to reveal the output.
    await own.click('#results tbody tr:first-child button.link');
    await own.waitFor('return true');
    assert.deepEqual(own.dialogLog().filter((entry) => entry.revealed), [{ revealed: output }]);

    // A new language writes the rows again from the results kept.
    await own.click('#globe');
    await own.click('[data-choice="fr"]');
    const french = await own.exec(`
      const cells = document.querySelectorAll('#results tbody tr:first-child td');
      return [cells[1].textContent, cells[4].firstChild.textContent, document.getElementById('results-hint').textContent];`);
    assert.deepEqual(french, ['437\u202fKo', `Dans la plage\u00a0: ${out[1]}\u202fKo (limites de 1 à 500\u202fKo)`, '4 sur 4 terminées']);
    await own.click('#globe');
    await own.click('[data-choice="en"]');

    // Files dropped again start the list's run afresh.
    await own.drop([within]);
    const reset = await own.exec(`
      return [[...document.querySelectorAll('#results tbody td:nth-child(5)')].map((td) => td.textContent),
              [...document.querySelectorAll('#results tbody td.num')].map((td) => td.textContent).join(''),
              document.getElementById('results-hint').textContent, document.getElementById('banner').textContent];`);
    assert.deepEqual(reset, [['Queued', 'Queued', 'Queued', 'Queued'], '', '', 'Nothing added: those images are already in the list.']);
  } finally {
    await own.close();
  }
});
