// The core's records as the page reads them.

export type Fit = 'within' | 'exact';
export type OutFormat = 'jpeg' | 'png' | 'webp' | 'bmp' | 'tiff' | 'pdf';

export interface Preset {
  id: string;
  label: string;
  group: string;
  maxKb: number | null;
  minKb: number | null;
  width: number | null;
  height: number | null;
  fit: Fit;
  format: OutFormat;
  verified: boolean;
  note: string;
}

export interface RuleLength {
  width: number;
  height: number;
  unit: string;
}

export interface Rule {
  minKb: number | null;
  maxKb: number | null;
  width: number | null;
  height: number | null;
  format: OutFormat | null;
  notes: string[];
  dpi: number | null;
  length: RuleLength | null;
}

export interface NoticeSlot {
  label: string;
  rule: Rule;
  outputName: string;
}

export interface Focus {
  x: number;
  y: number;
}

// What a check is measured against.
export interface Target {
  minKb: number | null;
  maxKb: number | null;
  width: number | null;
  height: number | null;
  fit: Fit;
  format: OutFormat;
}

// What a batch runs with: the target and how the picture is made.
export interface Options extends Target {
  convertOnly: boolean;
  dpi: number | null;
  signature: boolean;
}

// What an upload-set slot runs with: its rule alone (never convert-only or the clean-up), its
// output name and its crop.
export interface SlotOptions extends Omit<Options, 'convertOnly' | 'signature'> {
  convertOnly: false;
  outputName: string;
  focus: Focus | null;
}

export interface UploadSet {
  name: string;
  notice: string;
  outputNames: string[];
}

export interface Settings {
  useSourceFolder: boolean;
  lastOutDir: string | null;
  presetId: string | null;
  outDirBookmark: string | null;
  language: string | null;
  uploadSets: UploadSet[];
}

export interface DestinationState {
  besideAllowed: boolean;
  folder: string | null;
  note: string;
}

export interface CompressRow {
  input: string;
  output: string;
  inBytes: number;
  outBytes: number;
  quality: number | null;
  width: number;
  height: number;
  notes: string[];
  sizeCounts: string;
  warning: string | null;
  verdict: string | null;
  floorMissed: boolean;
}

export interface CompressItem {
  index: number;
  total: number;
  file: string;
  result: CompressRow | null;
  error: string | null;
}

export interface CheckReport {
  file: string;
  pass: boolean;
  sizeCounts: string;
  bytes: number;
  countVerdict: string | null;
  width: number | null;
  height: number | null;
  format: string;
  clauses: Clause[];
  notes: string[];
}

export interface Clause {
  text: string;
  pass: boolean;
}

export interface FolderRow {
  file: string;
  name: string;
  bytes: number;
  report: CheckReport | null;
  error: string | null;
}

export interface FolderReport {
  folder: string;
  rows: FolderRow[];
  passed: number;
  failed: number;
  unreadable: number;
  totalBytes: number;
}
