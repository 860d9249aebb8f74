// A screen reader in the tests' display: Debian's Orca, speaking through speech-dispatcher, whose
// generic module writes every text it is given to a file instead of a sound card. Each reader gets
// a folder of its own for speech-dispatcher's configuration, socket and the spoken file. Orca
// refuses to start beside another Orca of the same user, so readers take turns through a lock.
// ZORVA_ORCA_DEBUG=<file> keeps Orca's own log of what it received and said, to see why.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const LOCK = join(tmpdir(), 'zorva-e2e-orca.lock');
// Ends each spoken text in the file: a text may itself hold line breaks.
const END = '\x1e';

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Speech-dispatcher writes an ellipsis as three dots, hands a text over sentence by sentence and
// breaks lines after sentences; the direction marks of the page are not heard. A text is compared
// as a reader hears it.
const spokenForm = (text) => text.replaceAll('…', '...').replace(/[\u2066-\u2069\u200e\u200f]/g, '').replace(/\s+/g, ' ').trim();

function configure(root) {
  const config = join(root, 'config', 'speech-dispatcher');
  mkdirSync(join(config, 'modules'), { recursive: true });
  // No sound card: the audio goes to ALSA's null device, which the generic module opens first.
  writeFileSync(join(config, 'speechd.conf'), [
    'AddModule "capture" "sd_generic" "capture.conf"',
    'DefaultModule capture',
    'AudioOutputMethod "alsa"',
    'AudioALSADevice "null"',
    // It ends a second after its last client, Orca, has gone.
    'Timeout 1',
    '',
  ].join('\n'));
  // The module quotes the text it substitutes for $DATA; no delimiters, so a text stays whole.
  const languages = ['en', 'ar', 'fr', 'es'].map((code) => `GenericLanguage "${code}" "${code}" "utf-8"`);
  writeFileSync(join(config, 'modules', 'capture.conf'), [
    `GenericExecuteSynth "printf '%s\\\\036' \\'$DATA\\' >> ${join(root, 'spoken')}"`,
    'GenericDelimiters ""',
    'GenericMaxChunkLength 1000000',
    'AddVoice "en" "MALE1" "en"',
    ...languages,
    '',
  ].join('\n'));
}

export class Reader {
  constructor(root, orca) {
    this.root = root;
    this.orca = orca;
    this.from = 0;
  }

  // Every piece spoken so far, oldest first.
  all() {
    let text = '';
    try {
      text = readFileSync(join(this.root, 'spoken'), 'utf8');
    } catch {
      // nothing spoken yet
    }
    return text.split(END).slice(0, -1);
  }

  // Starts a new stretch: heard() gives only what comes after.
  mark() {
    this.from = this.all().length;
  }

  // What was spoken since the mark, in its spoken form.
  heard() {
    return spokenForm(this.all().slice(this.from).join(' '));
  }

  // Waits until this text has been spoken since the mark.
  async waitFor(text, timeout = 30_000) {
    const wanted = spokenForm(text);
    for (const end = Date.now() + timeout; !this.heard().includes(wanted); await sleep(50)) {
      if (Date.now() > end) throw new Error(`Orca never said ${JSON.stringify(wanted)}; it said ${JSON.stringify(this.heard())}`);
    }
  }

  // How many times this text was spoken since the mark, once the reader has been quiet for a while.
  async timesSaid(text, quiet = 1_500) {
    await this.waitFor(text);
    for (let length = this.all().length; ; ) {
      await sleep(quiet);
      if (this.all().length === length) break;
      length = this.all().length;
    }
    return this.heard().split(spokenForm(text)).length - 1;
  }

  async stop() {
    try {
      process.kill(-this.orca.pid, 'SIGKILL');
    } catch {
      // it has ended
    }
    if (this.orca.exitCode === null) await new Promise((done) => this.orca.once('exit', done));
    rmSync(this.root, { recursive: true, force: true });
  }
}

// Starts Orca on the session's accessibility bus once no other reader of these tests runs, and
// waits until it speaks. Start it before the window it is to read.
export async function startOrca() {
  const root = mkdtempSync(join(tmpdir(), 'zorva-orca-'));
  configure(root);
  const runtime = join(root, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  const env = {
    ...process.env,
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_RUNTIME_DIR: runtime,
  };
  // Its own process group, so that stop() ends Orca and the speech server it starts with it.
  const orca = spawn('flock', [LOCK, 'orca', ...(process.env.ZORVA_ORCA_DEBUG ? ['--debug-file', process.env.ZORVA_ORCA_DEBUG] : [])], { env, detached: true, stdio: 'ignore' });
  const reader = new Reader(root, orca);
  try {
    await reader.waitFor('Screen reader on.', 120_000);
  } catch (error) {
    await reader.stop();
    throw error;
  }
  return reader;
}
