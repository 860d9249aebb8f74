// Every command the page calls, by name, with the arguments it sends and the answer it reads. The
// core's own commands are in its command table; the shell's services (names with a `|`) are those
// it grants the page. `commands.test.ts` holds this map against both.

import type {
  CheckReport, CompressItem, DestinationState, FolderReport, Focus, NoticeSlot, Options, Preset, Rule, Settings, SlotOptions,
  Target, UploadSet,
} from './records';

// A command's types, carried by a value that exists only so that the names can be listed.
export interface Command<A, R> {
  // The core has no such command: the call is made on purpose and its rejection is handled.
  notInCore?: true;
  // Phantom fields: never set, they only carry the types.
  readonly args?: A;
  readonly answer?: R;
}

function command<A, R>(mark: { notInCore?: true } = {}): Command<A, R> {
  return mark;
}

type None = Record<string, never>;

export interface UpdateInfo {
  version: string;
  notes: string | null;
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
  filters?: FileFilter[];
}

export interface SaveOptions {
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
}

export interface MessageOptions {
  title?: string;
  kind?: 'info' | 'warning' | 'error';
  buttons?: 'Ok' | 'OkCancel';
}

// The settings the page keeps itself; the core keeps the rest.
export interface PageSettings {
  useSourceFolder: boolean;
  lastOutDir: string | null;
  presetId: string;
  language: string;
}

export const COMMANDS = {
  parse_rule: command<{ text: string }, Rule>(),
  parse_notice: command<{ text: string }, NoticeSlot[]>(),
  list_presets: command<None, Preset[]>(),
  review_page: command<None, unknown>(),
  open_review_page: command<None, null>(),
  load_settings: command<None, Partial<Settings>>(),
  save_settings: command<{ value: PageSettings }, null>(),
  destination_state: command<None, DestinationState>(),
  save_upload_set: command<{ set: UploadSet }, UploadSet[]>(),
  delete_upload_set: command<{ name: string }, UploadSet[]>(),
  print_record: command<None, null>(),
  stage_sample: command<None, string>(),
  quick_action_take: command<None, string[]>(),
  update_supported: command<None, boolean>(),
  check_file: command<{ path: string; target: Target }, CheckReport>(),
  check_folder: command<{ path: string; target: Target }, FolderReport>(),
  preview_image: command<{ path: string }, Uint8Array>(),
  compare_image: command<{ input: string; output: string; focus: Focus | null }, Uint8Array>(),
  signature_preview: command<{ path: string }, Uint8Array>(),
  compress_slot: command<{ args: { file: string | null; outDir: string | null; options: SlotOptions } }, CompressItem>(),
  compress_batch: command<
    { args: { files: string[]; outDir: string | null; options: Options; focus: Record<string, Focus> } },
    CompressItem[]
  >(),
  save_record: command<{ path: string; cells: string[][] }, null>(),
  choose_output_folder: command<None, string | null>(),
  rating_moment: command<None, boolean>(),
  update_check: command<None, UpdateInfo | null>(),
  update_install: command<None, null>(),
  // Picked addresses that are not paths would be copied to files first; no picker on this system
  // answers with addresses, so the core has nothing to copy them with.
  stage_picked: command<{ uris: string[] }, string[]>({ notInCore: true }),

  'event|listen': command<{ event: string; handler: number }, null>(),
  'event|unlisten': command<{ event: string; handler: number }, null>(),
  'dialog|open': command<OpenOptions, string | string[] | null>(),
  'dialog|save': command<SaveOptions, string | null>(),
  'dialog|message': command<MessageOptions & { message: string }, 'Ok' | 'Cancel'>(),
  'opener|open_url': command<{ url: string }, null>(),
  'opener|reveal_item_in_dir': command<{ path: string }, null>(),
  'a11y|announce': command<{ text: string }, null>(),
} as const;

export type CommandName = keyof typeof COMMANDS;
export type ArgsOf<N extends CommandName> = (typeof COMMANDS)[N] extends Command<infer A, unknown> ? A : never;
export type AnswerOf<N extends CommandName> = (typeof COMMANDS)[N] extends Command<unknown, infer R> ? R : never;
