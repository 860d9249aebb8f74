// Numbers in the real window: under Follow system, on an English, French, Spanish and Arabic
// system, the lengths of a rule, the check list and the folder table follow one number style, sides
// of a picture are not grouped; with a language chosen in the menu they follow that language. The
// saved record holds plain numbers with the decimal mark of the page's language, which Calc set to
// that language reads as numbers. Screenshots of the four languages on each system are left for a
// person to look at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { formsFolder, openWindow } from './harness.mjs';
import { screenshotNow } from './road-window.mjs';
import { readCsv } from './csv.mjs';
import { calcInstalled, openInCalc } from './sheet.mjs';

const FIXTURES = resolve('../fixtures/images');
const SHOTS = process.env.ZORVA_SCREENSHOTS ?? mkdtempSync(join(tmpdir(), 'zorva-numbers-shots-'));

// What each system writes: the photo's 372,484 bytes, its 372.5 and 363.8 KB, its sides, the
// lengths 3.5 and 4.5, the 1,000 and 1,024 bytes of a KB; and what no number of that style holds.
const SYSTEMS = [
  {
    locale: 'en-US', language: 'en', bytes: '372,484', kb: ['372.5', '363.8'], sides: '1632 × 1224',
    lengths: ['3.5', '4.5'], perKb: ['1,000', '1,024'], gone: 'Could not read the file: No such file or directory', foreign: /\d\u202f\d|\d,\d(?!\d\d)|[\u0660-\u0669]/,
  },
  {
    locale: 'fr-FR', language: 'fr', bytes: '372\u202f484', kb: ['372,5', '363,8'], sides: '1632 × 1224',
    lengths: ['3,5', '4,5'], perKb: ['1\u202f000', '1\u202f024'], gone: 'Impossible de lire le fichier\u00a0: fichier ou dossier introuvable', foreign: /\d\.\d|\d,\d{3}|[\u0660-\u0669]/,
  },
  {
    locale: 'es-ES', language: 'es', bytes: '372.484', kb: ['372,5', '363,8'], sides: '1632 × 1224',
    lengths: ['3,5', '4,5'], perKb: ['1000', '1024'], gone: 'No se pudo leer el archivo: no existe el archivo o la carpeta', foreign: /\d\.\d(?!\d\d)|\d,\d{3}|[\u0660-\u0669]/,
  },
  {
    locale: 'ar-EG', language: 'ar', bytes: '٣٧٢٬٤٨٤', kb: ['٣٧٢٫٥', '٣٦٣٫٨'], sides: '١٦٣٢ × ١٢٢٤',
    lengths: ['٣٫٥', '٤٫٥'], perKb: ['١٬٠٠٠', '١٬٠٢٤'], gone: 'تعذّرت قراءة الملف: لا يوجد ملف أو مجلد بهذا الاسم', foreign: /[0-9]/,
  },
];

const DECIMAL_MARKS = { en: '.', ar: '.', es: ',', fr: ',' };

// Isolates and direction marks, which a person reading the page never sees as characters.
const INVISIBLE = /[\u200e\u200f\u061c\u202a-\u202e\u2066-\u2069]/gu;
const seen = (text) => text.replace(INVISIBLE, '');

let work;
before(() => {
  work = mkdtempSync(join(tmpdir(), 'zorva-numbers-'));
  const folder = formsFolder(work);
  // A direction control in a name would draw it reversed: "x‮gpj.exe" shows as "xexe.jpg".
  copyFileSync(join(FIXTURES, 'grey.jpg'), join(folder, 'd\u202egpj.exe.jpg'));
});
after(() => rmSync(work, { recursive: true, force: true }));

async function convertLength(w) {
  await w.exec("document.getElementById('rule').value = '3.5 x 4.5 cm, JPG under 50 KB';");
  await w.click('#rule-apply');
  await w.waitFor("return !document.getElementById('dpi-row').hidden");
  await w.exec("document.getElementById('dpi').value = '300';");
  await w.click('#dpi-apply');
  return w.text('#rule-note');
}

async function checkFile(w, file) {
  w.setDialogScript({ open: [file] });
  await w.click('#check');
  await w.waitFor("return document.getElementById('check-heading').textContent.includes(arguments[0]) && document.getElementById('check-verdict').className !== 'note'",
    {}, basename(file));
  return w.exec("return [...document.querySelectorAll('#check-clauses li')].map((li) => li.textContent);");
}

async function checkFolder(w, folder) {
  w.setDialogScript({ open: [folder] });
  const settled = "return window.__e2eCalls.filter((c) => c.name === 'check_folder' && c.settled).length;";
  const before = await w.exec(settled);
  await w.click('#check-folder');
  await w.waitFor(`${settled.slice(0, -1)} > ${before};`, { timeout: 60_000 });
  return w.exec(`const cells = (row) => [...row.children].map((cell) => cell.textContent);
    return {
      head: cells(document.getElementById('folder-head')),
      rows: [...document.querySelectorAll('#folder-rows tr')].map(cells),
      foot: cells(document.querySelector('#folder-foot tr')),
    };`);
}

async function chooseLanguage(w, code) {
  await w.click('#globe');
  await w.click(`[data-choice="${code}"]`);
}

for (const system of SYSTEMS) {
  test(`a ${system.locale} system: one number style on the page, plain numbers in the record`, async () => {
    const w = await openWindow({ languages: [system.locale] });
    try {
      assert.equal(await w.exec('return document.documentElement.lang'), system.language);

      // A length that becomes pixels: its fractions, the DPI and the pixels in one style.
      const note = seen(await convertLength(w));
      for (const number of [...system.lengths, system.language === 'ar' ? '٣٠٠' : '300']) assert.ok(note.includes(number), `${number} in ${note}`);
      assert.doesNotMatch(note, system.foreign, note);

      // The check list of a photo over the limit: bytes, limits and bytes per KB in one style.
      const clauses = (await checkFile(w, join(work, 'forms', 'b-web.jpg'))).map(seen);
      const list = clauses.join('\n');
      for (const number of [system.bytes, ...system.perKb]) assert.ok(list.includes(number), `${number} in ${list}`);
      assert.doesNotMatch(list, system.foreign, list);

      // A file that is gone: the system's error in the page's own words.
      await checkFile(w, join(work, 'gone.jpg'));
      const gone = seen(await w.text('#check-verdict'));
      assert.ok(gone.endsWith(system.gone), gone);
      assert.doesNotMatch(gone, /os error/);

      // The folder table: bytes grouped, tenths of a KB, sides without grouping.
      const table = await checkFolder(w, join(work, 'forms'));
      const photo = table.rows.find((cells) => cells[0] === 'b-web.jpg');
      assert.deepEqual(photo.slice(1, 5).map(seen), [system.bytes, ...system.kb, system.sides]);
      // Names and the decoder's own error text are not numbers of the page.
      const read = table.rows.filter((cells) => cells[4] !== '');
      const numbers = [...table.rows.map((cells) => cells.slice(1, 5)), read.map((cells) => cells[7]), table.foot.slice(1)];
      assert.doesNotMatch(numbers.flat().map(seen).join('\n'), system.foreign);

      // The record, saved in each of the four languages: numbers plain with the language's decimal
      // mark, texts in the page's language.
      for (const language of ['en', 'ar', 'es', 'fr']) {
        const mark = DECIMAL_MARKS[language];
        await chooseLanguage(w, language);
        for (const section of ['check-section', 'folder-section']) {
          await w.exec("document.getElementById(arguments[0]).scrollIntoView({ block: 'start', behavior: 'instant' });", section);
          await screenshotNow(w, join(SHOTS, `numbers-${system.locale}-${language}-${section.split('-')[0]}.png`));
        }
        const csv = join(work, `record-${system.locale}-${language}.csv`);
        w.setDialogScript({ save: [csv] });
        const saved = "return window.__e2eCalls.filter((c) => c.name === 'save_record' && c.settled).length;";
        const before = await w.exec(saved);
        await w.click('#record-save');
        await w.waitFor(`${saved.slice(0, -1)} > ${before};`);
        const shown = await w.exec(`const cells = (row) => [...row.children].map((cell) => cell.textContent);
          return { head: cells(document.getElementById('folder-head')), rows: [...document.querySelectorAll('#folder-rows tr')].map(cells) };`);
        const text = readFileSync(csv, 'utf8');
        assert.doesNotMatch(text, INVISIBLE, `${language}: no isolate or direction control in the record`);
        const [head, ...rows] = readCsv(text);
        assert.deepEqual(head, shown.head.map(seen), language);
        const total = rows.pop();
        for (const cells of [...rows, total]) {
          assert.match(cells[1], /^\d+$/, `${language}: bytes ${cells[1]}`);
          assert.match(cells[2], new RegExp(`^\\d+\\${mark}\\d$`), `${language}: KB ${cells[2]}`);
          assert.match(cells[3], new RegExp(`^\\d+\\${mark}\\d$`), `${language}: KB ${cells[3]}`);
          assert.match(cells[4], /^(\d+ × \d+)?$/, `${language}: pixels ${cells[4]}`);
        }
        const csvPhoto = rows.find((cells) => cells[0] === 'b-web.jpg');
        assert.deepEqual(csvPhoto.slice(1, 5), ['372484', `372${mark}5`, `363${mark}8`, '1632 × 1224']);
        assert.ok(rows.some((cells) => cells[0] === 'd‹U+202E›gpj.exe.jpg'), JSON.stringify(rows.map((cells) => cells[0])));
        // Texts as the page shows them: the verdict and the reason of each row.
        assert.deepEqual(rows.map((cells) => cells.slice(6)), shown.rows.map((cells) => cells.slice(6).map(seen)), language);
      }
    } finally {
      await w.close();
    }
  });
}

// With a language chosen on an English system, the page writes that language's numbers, its length
// units and a damaged file in its own words; the record saved in French or Spanish opens in Calc
// set to that language with every number cell a number, and the total of each KB column is the sum
// of the column's cells.
const CHOSEN = [
  {
    language: 'fr', locale: 'fr_FR.UTF-8', length: ['1,5 × 2 po à 300 ppp font 450 × 600 pixels'],
    photo: ['372\u202f484', '372,5', '363,8', '1632 × 1224'], damaged: 'Impossible de lire le fichier\u00a0: il est endommagé ou incomplet',
  },
  {
    language: 'es', locale: 'es_ES.UTF-8', length: ['1,5 × 2 pulg. a 300 DPI son 450 × 600 píxeles'],
    photo: ['372.484', '372,5', '363,8', '1632 × 1224'], damaged: 'No se pudo leer el archivo: está dañado o incompleto',
  },
  {
    language: 'ar', length: ['١٫٥ × ٢ بوصة بدقة ٣٠٠ DPI تساوي ٤٥٠ × ٦٠٠ بكسل'],
    photo: ['٣٧٢٬٤٨٤', '٣٧٢٫٥', '٣٦٣٫٨', '١٦٣٢ × ١٢٢٤'], damaged: 'تعذّرت قراءة الملف: الملف تالف أو غير مكتمل',
  },
  {
    language: 'en', locale: 'en_US.UTF-8', length: ['1.5 × 2 in at 300 DPI is 450 × 600 pixels'],
    photo: ['372,484', '372.5', '363.8', '1632 × 1224'], damaged: 'Could not read the file: it is damaged or incomplete',
  },
];

test('a language chosen on an English system: its numbers, units and words; a record its spreadsheet reads as numbers', async () => {
  assert.ok(calcInstalled(), 'LibreOffice Calc (soffice) reads the record back: scripts/install-deps.sh installs it');
  const w = await openWindow({ languages: ['en-US'] });
  try {
    for (const chosen of CHOSEN) {
      await chooseLanguage(w, chosen.language);
      await w.exec("document.getElementById('rule').value = '1.5 x 2 inches, JPG under 50 KB';");
      await w.click('#rule-apply');
      await w.waitFor("return !document.getElementById('dpi-row').hidden");
      await w.exec("document.getElementById('dpi').value = '300';");
      await w.click('#dpi-apply');
      const note = seen(await w.text('#rule-note')).replace(/[\u00a0\u202f]/g, ' ');
      for (const part of chosen.length) assert.ok(note.includes(part), `${chosen.language}: ${part} in ${note}`);

      const table = await checkFolder(w, join(work, 'forms'));
      const cellsOf = (name) => table.rows.find((cells) => cells[0] === name).map(seen);
      assert.deepEqual(cellsOf('b-web.jpg').slice(1, 5), chosen.photo, chosen.language);
      assert.equal(cellsOf('c-damaged.jpg')[7], chosen.damaged);
      await screenshotNow(w, join(SHOTS, `numbers-chosen-${chosen.language}-folder.png`));
      if (!chosen.locale) continue;

      const csv = join(work, `chosen-${chosen.language}.csv`);
      w.setDialogScript({ save: [csv] });
      const saved = "return window.__e2eCalls.filter((c) => c.name === 'save_record' && c.settled).length;";
      const before = await w.exec(saved);
      await w.click('#record-save');
      await w.waitFor(`${saved.slice(0, -1)} > ${before};`);
      const [head, ...rows] = openInCalc(csv, chosen.locale);
      assert.deepEqual(head.map((cell) => cell.type), Array(8).fill('string'), chosen.language);
      const total = rows.pop();
      assert.equal(rows.length, table.rows.length);
      for (const cells of [...rows, total]) {
        assert.deepEqual(cells.slice(1, 4).map((cell) => cell.type), ['float', 'float', 'float'], `${chosen.language}: ${JSON.stringify(cells)}`);
      }
      const photo = rows.find((cells) => cells[0].text === 'b-web.jpg');
      assert.deepEqual(photo.slice(1, 4).map((cell) => cell.value), [372484, 372.5, 363.8]);
      for (const column of [1, 2, 3]) {
        const sum = rows.reduce((tenths, cells) => tenths + Math.round(cells[column].value * 10), 0);
        assert.equal(Math.round(total[column].value * 10), sum, `${chosen.language}: column ${column} sums to its total`);
      }
    }
  } finally {
    await w.close();
  }
});
