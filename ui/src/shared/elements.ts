// Every element of the document that the page code works on, found by its id once when the page
// loads.

function byId<T extends HTMLElement>(id: string): T {
  const element = document.getElementById(id);
  if (!element) throw new Error(`the page has no element #${id}`);
  return element as T;
}

type Button = HTMLButtonElement;
type Input = HTMLInputElement;
type Select = HTMLSelectElement;

export function findElements() {
  return {
    version: byId('version'),
    globe: byId<Button>('globe'),
    globeMenu: byId('globe-menu'),
    privacyLine: byId('privacy-line'),
    rateRow: byId('rate-row'),
    rateZorva: byId<Button>('rate-zorva'),
    banner: byId('banner'),
    updateSlot: byId('update-slot'),

    ask: byId('ask'),
    ruleRow: byId('rule-row'),
    rule: byId<HTMLTextAreaElement>('rule'),
    ruleApply: byId<Button>('rule-apply'),
    ruleNote: byId('rule-note'),
    dpiRow: byId('dpi-row'),
    dpi: byId<Input>('dpi'),
    dpiApply: byId<Button>('dpi-apply'),
    setsRow: byId('sets-row'),
    sets: byId<Select>('sets'),
    setsOpen: byId<Button>('sets-open'),
    setsDelete: byId<Button>('sets-delete'),
    setsNote: byId('sets-note'),
    presetsToggle: byId<Button>('presets-toggle'),
    presetsBody: byId('presets-body'),
    presetRow: byId('preset-row'),
    preset: byId<Select>('preset'),
    presetNote: byId('preset-note'),

    drop: byId('drop'),
    dropTitle: byId('drop-title'),
    pick: byId<Button>('pick'),
    sample: byId<Button>('sample'),
    queued: byId('queued'),

    convertOnly: byId<Input>('convert-only'),
    sized: byId('sized'),
    minkb: byId<Input>('minkb'),
    maxkb: byId<Input>('maxkb'),
    width: byId<Input>('width'),
    height: byId<Input>('height'),
    fit: byId<Select>('fit'),
    signature: byId<Input>('signature'),
    format: byId<Select>('format'),
    sameFolder: byId<Input>('same-folder'),
    outdir: byId<Button>('outdir'),
    outdirPath: byId('outdir-path'),
    outdirNote: byId('outdir-note'),
    go: byId<Button>('go'),
    clear: byId<Button>('clear'),
    check: byId<Button>('check'),
    checkFolder: byId<Button>('check-folder'),

    setSection: byId('set-section'),
    setHeading: byId('set-heading'),
    setSlots: byId<HTMLOListElement>('set-slots'),
    setGo: byId<Button>('set-go'),
    setClose: byId<Button>('set-close'),
    setNote: byId('set-note'),
    setName: byId<Input>('set-name'),
    setSave: byId<Button>('set-save'),

    checkSection: byId('check-section'),
    checkHeading: byId('check-heading'),
    checkVerdict: byId('check-verdict'),
    checkClauses: byId('check-clauses'),
    folderSection: byId('folder-section'),
    folderHeading: byId('folder-heading'),
    folderSummary: byId('folder-summary'),
    folderOnlyFail: byId<Input>('folder-only-fail'),
    folderFit: byId<Button>('folder-fit'),
    recordSave: byId<Button>('record-save'),
    recordPrint: byId<Button>('record-print'),
    recordNote: byId('record-note'),
    folderHead: byId<HTMLTableRowElement>('folder-head'),
    folderRows: byId<HTMLTableSectionElement>('folder-rows'),
    folderFoot: byId<HTMLTableSectionElement>('folder-foot'),

    resultsSection: byId('results-section'),
    resultsCount: byId('results-count'),
    resultsHint: byId('results-hint'),
    results: byId<HTMLTableElement>('results'),
    announce: byId('announce'),

    cropDialog: byId<HTMLDialogElement>('crop-dialog'),
    compareDialog: byId<HTMLDialogElement>('compare-dialog'),
    signatureDialog: byId<HTMLDialogElement>('signature-dialog'),
    cropTitle: byId('crop-title'),
    cropStage: byId('crop-stage'),
    cropImg: byId<HTMLImageElement>('crop-img'),
    cropFrame: byId('crop-frame'),
    cropNote: byId('crop-note'),
    cropUse: byId<Button>('crop-use'),
    cropCentre: byId<Button>('crop-centre'),
    cropCancel: byId<Button>('crop-cancel'),
    compareTitle: byId('compare-title'),
    compareHint: byId('compare-hint'),
    compareImg: byId<HTMLImageElement>('compare-img'),
    compareNote: byId('compare-note'),
    compareClose: byId<Button>('compare-close'),
    signatureTitle: byId('signature-title'),
    signatureImg: byId<HTMLImageElement>('signature-img'),
    signatureNote: byId('signature-note'),
    signatureUse: byId<Button>('signature-use'),
    signatureCancel: byId<Button>('signature-cancel'),
  };
}

export type Elements = ReturnType<typeof findElements>;
