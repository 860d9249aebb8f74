// The saved record opened by a real spreadsheet: LibreOffice Calc, headless, under a given locale,
// which decides how it reads a number's decimal mark. The file is converted to a flat OpenDocument
// sheet, whose cells say whether Calc took each one as a number or as text.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';

export function calcInstalled() {
  try {
    execFileSync('soffice', ['--version'], { stdio: 'ignore', timeout: 60_000 });
    return true;
  } catch {
    return false;
  }
}

const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
const unescape = (text) => text.replace(/&(amp|lt|gt|quot|apos);/g, (_, name) => ENTITIES[name]);

// The rows of the first sheet, each a list of { type, value, text }: type "float" with its value
// for a number, "string" for text, "" for an empty cell.
export function openInCalc(csv, locale) {
  const work = mkdtempSync(join(tmpdir(), 'zorva-calc-'));
  try {
    // Comma-separated, double quotes around text, UTF-8, from the first line: what Calc's import
    // dialog offers for a .csv. The locale that reads the numbers is the one of the environment.
    execFileSync('soffice', [
      `-env:UserInstallation=file://${work}/profile`, '--headless', '--norestore',
      '--infilter=CSV:44,34,76,1', '--convert-to', 'fods', '--outdir', work, csv,
    ], { env: { ...process.env, LC_ALL: locale, LANG: locale }, stdio: 'ignore', timeout: 180_000 });
    const xml = readFileSync(join(work, basename(csv).replace(/\.csv$/, '.fods')), 'utf8');
    const table = xml.match(/<table:table [^>]*>([\s\S]*?)<\/table:table>/)[1];
    return [...table.matchAll(/<table:table-row[^>]*>([\s\S]*?)<\/table:table-row>/g)].map(([, row]) => {
      const cells = [];
      for (const [, attributes, body = ''] of row.matchAll(/<table:table-cell([^>]*?)(?:\/>|>([\s\S]*?)<\/table:table-cell>)/g)) {
        const type = attributes.match(/office:value-type="(\w+)"/)?.[1] ?? '';
        const value = attributes.match(/office:value="([^"]*)"/)?.[1];
        const text = unescape([...body.matchAll(/<text:p>([\s\S]*?)<\/text:p>/g)].map(([, p]) => p.replace(/<[^>]+>/g, '')).join('\n'));
        const repeated = Number(attributes.match(/table:number-columns-repeated="(\d+)"/)?.[1] ?? 1);
        // An empty run at the end of a row only pads the sheet.
        for (let i = 0; i < Math.min(repeated, 64); ++i) cells.push({ type, value: value === undefined ? undefined : Number(value), text });
      }
      while (cells.length && cells.at(-1).type === '' && cells.at(-1).text === '') cells.pop();
      return cells;
    }).filter((cells) => cells.length);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}
