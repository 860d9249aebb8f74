// Accessibility probes for the window tests: the axe-core checker injected into the page, the
// accessible name of an element as axe computes it, and where the keyboard focus is.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

const AXE = readFileSync(resolve('../../ui/node_modules/axe-core/axe.min.js'), 'utf8');

async function injectAxe(w) {
  if (await w.exec('return !!window.axe;')) return;
  await w.exec(`${AXE}\nreturn true;`);
}

// The violations that axe rates serious or critical, one line each: rule, impact and the first
// elements it names.
export async function seriousViolations(w) {
  await injectAxe(w);
  return w.exec(`return axe.run(document, { resultTypes: ['violations'] }).then((result) => result.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => v.id + ' (' + v.impact + '): ' + v.nodes.slice(0, 4).map((n) => n.target.join(' ')).join(', ')));`);
}

// The accessible names of the elements that the selectors find, as a screen reader gets them.
export async function names(w, selectors) {
  await injectAxe(w);
  return w.exec(`axe.setup(document);
    try {
      return arguments[0].map((css) => {
        const element = document.querySelector(css);
        return element ? axe.commons.text.accessibleText(element).trim() : null;
      });
    } finally {
      axe.teardown();
    }`, selectors);
}

// The focused element: its id (or its text), its accessible name and role, and whether it is fully
// in the viewport and not covered by anything else at its centre.
export async function focused(w) {
  await injectAxe(w);
  // Let a smooth scroll that the focus started come to rest.
  await w.exec('return new Promise((done) => setTimeout(done, 400));');
  return w.exec(`const e = document.activeElement;
    if (!e || e === document.body) return { id: null };
    const box = e.getBoundingClientRect();
    const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    axe.setup(document);
    try {
      return {
        id: e.id || e.dataset.choice || e.textContent,
        name: axe.commons.text.accessibleText(e).trim(),
        role: e.getAttribute('role') || axe.commons.aria.implicitRole(e),
        inView: box.width > 0 && box.height > 0 && box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth,
        uncovered: !!top && (top === e || e.contains(top)),
      };
    } finally {
      axe.teardown();
    }`);
}
