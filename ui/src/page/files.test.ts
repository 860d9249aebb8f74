import { beforeEach, describe, expect, test } from 'vitest';
import { startPage, type Started } from '../testing/page';

const $ = (id: string) => document.getElementById(id)!;
const statuses = () => [...document.querySelectorAll('#results tbody td:nth-child(5)')].map((cell) => cell.textContent);
const M = (key: string, args: Record<string, string> = {}) => `\u0001${key}\u0001${JSON.stringify(args)}`;

let page: Started;
const drop = (paths: string[]) => page.handlers.get('zorva://drag-drop')!({ type: 'drop', paths, position: { x: 1, y: 1 } } as never);
const progress = (item: object) => page.handlers.get('zorva://progress')!({ index: 0, total: 1, result: null, error: null, ...item } as never);

beforeEach(async () => {
  page = await startPage((command) => ({ list_presets: [], quick_action_take: [] })[command]);
  await page.settled;
});

describe('adding files', () => {
  test.each([
    [['/p/photo.JPG', '/p/a.jfif', 'C:\\p\\b.exr'], 3],
    [['/p/archive.zip', '/p/no-point', '/p.jpg/folder'], 0],
  ])('%j: %d accepted', (paths, count) => {
    drop(paths);
    expect(document.querySelectorAll('#results tbody tr')).toHaveLength(count);
  });

  test('three images and a text file: the images, no banner; again: already listed, rows reset', () => {
    drop(['/p/a.jpg', '/p/b.png', '/p/c.heic', '/p/notes.txt']);
    expect([$('banner').hidden, $('results-count').textContent, $('queued').textContent]).toEqual([
      true, '3 images in the list', '3 images ready, listed below',
    ]);
    expect([...document.querySelectorAll('#results tbody td:first-child')].map((c) => c.textContent)).toEqual(['a.jpg', 'b.png', 'c.heic']);
    progress({ file: '/p/a.jpg', error: 'broken' });
    drop(['/p/a.jpg', '/p/b.png']);
    expect($('banner').textContent).toBe('Nothing added: those images are already in the list.');
    expect(statuses()).toEqual(['queued', 'queued', 'queued']);
    expect([$('sample').hidden, $('drop-title').textContent]).toEqual([true, 'Drop more images here']);
  });
});

describe('the drop zone during a drag', () => {
  test('counts the images coming in, keeps that count while moving, and idles on leave', () => {
    const drag = page.handlers.get('zorva://drag-drop')!;
    drag({ type: 'enter', paths: ['/p/a.jpg', '/p/b.txt', '/p/c.png'], position: { x: 1, y: 1 } } as never);
    expect([$('drop').classList.contains('hover'), $('drop-title').textContent]).toEqual([true, 'Release to add 2 images']);
    drag({ type: 'over', position: { x: 2, y: 2 } } as never);
    expect($('drop-title').textContent).toBe('Release to add 2 images');
    drag({ type: 'leave' } as never);
    expect([$('drop').classList.contains('hover'), $('drop-title').textContent]).toEqual([false, 'Drop images here']);
    drag({ type: 'over', position: { x: 2, y: 2 } } as never);
    expect($('drop-title').textContent).toBe('Release to drop');
  });
});

describe('a progress event', () => {
  const row = { input: '/p/a.jpg', output: '/p/a-zorva.jpg', quality: 80, width: 1200, height: 1600, notes: [M('row.converted', { h: '1600', w: '1200' })], sizeCounts: 'counts' };

  test.each([
    ['a result within range', { inBytes: 0, outBytes: 2048, warning: null, verdict: M('row.withinRange', { max: '50', min: '1', out: '2' }), floorMissed: false },
      'ok', 'Within range: 2 KB (limits 1 to 50 KB)', ['1 KB', '2 KB', '1,200×1,600']],
    ['a result without a verdict', { inBytes: 1023, outBytes: 1024, warning: null, verdict: null, floorMissed: false },
      'ok', 'done', ['1 KB', '1 KB', '1,200×1,600']],
    ['a warning', { inBytes: 5000, outBytes: 4000, warning: M('engine.targetMissed', { kb: '3', side: '64' }), verdict: null, floorMissed: false },
      'warn', 'check this: could not reach the target of 3 KB even at minimum quality and a 64px shortest side', ['4 KB', '3 KB', '1,200×1,600']],
    ['a warning with the floor missed', { inBytes: 5000, outBytes: 4000, warning: 'too small', verdict: null, floorMissed: true },
      'err', 'too small', ['4 KB', '3 KB', '1,200×1,600']],
  ])('%s', (_, outcome, className, verdict, sizes) => {
    drop(['/p/a.jpg', '/p/b.jpg']);
    progress({ file: '/p/a.jpg', result: { ...row, ...outcome } });
    const cells = [...document.querySelectorAll('#results tbody tr:first-child td')];
    const [first, ...notes] = [...cells[4]!.children];
    expect([first!.className, first!.textContent]).toEqual([className, verdict]);
    expect(notes.map((n) => [n.className, n.textContent])).toEqual([['note', 'converted, 1,200x1,600 kept'], ['note', 'counts']]);
    expect(cells.slice(1, 4).map((c) => c.textContent)).toEqual(sizes);
    expect(cells[5]!.querySelector('button')!.title).toBe('/p/a-zorva.jpg');
    expect($('results-hint').textContent).toBe('1 of 2 done');
  });

  test('an error, an empty error, and a file no longer listed', () => {
    drop(['/p/a.jpg', '/p/b.jpg']);
    progress({ file: '/p/a.jpg', error: M('engine.openFailed', { error: 'gone' }) });
    progress({ file: '/p/b.jpg', error: null });
    progress({ file: '/p/elsewhere.jpg', error: 'x' });
    expect(statuses()).toEqual(['open failed: gone', 'failed']);
    expect($('results-hint').textContent).toBe('2 of 2 done');
  });
});
