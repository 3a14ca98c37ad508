// The web page's callers for the tests: a caller in Debian's Chromium (driven by playwright-core,
// with no browser of its own) and callers without a browser (ws, their screens through
// xterm.js's headless terminal). Each mode prints what it saw as JSON lines on standard output
// for the test that started it: a line per step, its fields apart by tabs; a failed wait ends
// it with a "failed" line and exit code 1.
//
//   node web_caller.mjs browse  URL OUT_DIR   the first page, a screenshot, keys, flags, quit
//   node web_caller.mjs hangup  URL           a nonstop scan; the tab closed mid-scan when
//                                             a line "close" comes on standard input
//   node web_caller.mjs many    URL N ROWS    N callers at once, each until its screen is ROWS
//                                             or says every node is busy
//   node web_caller.mjs limits  URL N         a foreign page's call, an oversized message,
//                                             N+1 callers from one address
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import WebSocket from 'ws';
import headless from '@xterm/headless';

const kWait = 20000;  // ms: how long any one thing the caller waits for may take
const say = (...fields) => process.stdout.write(fields.map((f) => String(f).replace(/[\t\n]/g, ' | ')).join('\t') + '\n');
const fail = (message) => { say('failed', message); process.exit(1); };

// Debian's chromium, found on PATH.
function Chromium() {
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, 'chromium');
    try { fs.accessSync(candidate, fs.constants.X_OK); return candidate; } catch { /* next */ }
  }
  return fail('chromium is not on PATH');
}

// A page in a fresh browser profile; `done` closes the browser and removes the profile.
async function OpenPage(url) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vorlix-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: Chromium(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport: { width: 1000, height: 640 },
  });
  const page = context.pages()[0] || await context.newPage();
  await page.goto(url);
  const done = async () => { await context.close(); fs.rmSync(profile, { recursive: true, force: true }); };
  return { page, context, done };
}

// The terminal's rows as xterm.js's buffer holds them, trailing blanks cut.
const Rows = (page) => page.evaluate(() => {
  const buffer = window.vorlix.terminal.buffer.active;
  const rows = [];
  for (let i = 0; i < window.vorlix.terminal.rows; i++) rows.push(buffer.getLine(buffer.viewportY + i).translateToString(true));
  return rows;
}).then((rows) => rows.map((row) => row.replace(/ +$/, '')));

// Until the scan prompt is drawn whole: a row from "[-More" to its closing "]]".
const kPromptDrawn = (row) => row.startsWith('[-More') && row.endsWith(']]');

// Waits until a row of the terminal satisfies `test` (a function of the row, run in the
// page), or `count` rows do.
async function WaitForRow(page, test, description, count = 1) {
  try {
    await page.waitForFunction(([source, wanted]) => {
      const matches = new Function('row', `return (${source})(row);`);
      const buffer = window.vorlix.terminal.buffer.active;
      let found = 0;
      for (let i = 0; i < window.vorlix.terminal.rows; i++)
        if (matches(buffer.getLine(buffer.viewportY + i).translateToString(true).replace(/ +$/, ''))) found++;
      return found >= wanted;
    }, [test.toString(), count], { timeout: kWait });
  } catch {
    fail(`the page never showed ${description}; it shows:\n${(await Rows(page)).join('\n')}`);
  }
}
const WaitForText = (page, text, count = 1) =>
  WaitForRow(page, new Function('row', `return row.includes(${JSON.stringify(text)});`), `"${text}"`, count);

async function Browse(url, outDir) {
  const { page, done } = await OpenPage(url);
  say('title', await page.title(), await page.textContent('#how-to-leave'));
  await WaitForRow(page, kPromptDrawn, 'the scan prompt');
  const firstPage = await Rows(page);
  await page.screenshot({ path: path.join(outDir, 'web-first-page.png') });
  say('first-page', ...firstPage);
  const keys = page.keyboard;
  await keys.type('T');  // tagging: the bar one row down, that file tagged
  await WaitForText(page, 'Select');
  await keys.press('ArrowDown');
  await keys.press('Space');
  await keys.press('Enter');
  await WaitForText(page, '[-More');
  await keys.type('F');  // a name typed, its last letter taken back
  await WaitForText(page, 'Files to flag');
  await keys.type('demo.zipx');
  await keys.press('Backspace');
  await keys.press('Enter');
  await WaitForText(page, '[-More', 2);
  await keys.type('S');  // nonstop to the end of the list, and there quit
  await WaitForText(page, 'Pos[96%]');
  await keys.type('Q');
  await WaitForText(page, 'Press a key');
  await keys.press('Space');
  await page.waitForFunction(() => window.vorlix.socket.readyState === WebSocket.CLOSED, null, { timeout: kWait });
  say('ended', await page.textContent('#status'));
  await done();
}

const Line = () => new Promise((resolve) => {
  process.stdin.setEncoding('utf8');
  let text = '';
  process.stdin.on('data', (chunk) => {
    text += chunk;
    if (!text.includes('\n')) return;
    process.stdin.destroy();  // nothing more to read: the script may end
    resolve(text.trim());
  });
});

async function HangUp(url) {
  const { page, context, done } = await OpenPage(url);
  await WaitForRow(page, kPromptDrawn, 'the scan prompt');
  await page.keyboard.type('S');
  await WaitForText(page, 'OLD4');  // well into the list's old entries, with many to go
  say('scanning');
  if (await Line() !== 'close') fail('expected "close" on standard input');
  await context.newPage();  // the browser stays, as with the other tabs of a caller's
  const at = process.hrtime.bigint();  // the monotonic clock, as the test's steady clock
  await page.close();
  say('closed', at);
  await done();
}

// A caller without a browser: its screen, and the socket.
function Caller(url, options = {}) {
  const terminal = new headless.Terminal({ cols: 80, rows: 25, scrollback: 0, allowProposedApi: true });
  const socket = new WebSocket(url, 'vorlix-caller', options);
  socket.on('message', (data) => terminal.write(new Uint8Array(data)));
  const rows = () => {
    const buffer = terminal.buffer.active;
    return Array.from({ length: 25 }, (_, i) => buffer.getLine(buffer.viewportY + i).translateToString(true).replace(/ +$/, ''));
  };
  const closed = new Promise((resolve) => socket.on('close', (code) => resolve(code)));
  socket.on('error', () => {});
  return { terminal, socket, rows, closed };
}

// Resolves when check() holds after a message (or the close), or rejects after kWait.
function WhenSeen(caller, check) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('timed out')), kWait);
    const test = () => caller.terminal.write('', () => {
      if (check()) { clearTimeout(timer); resolve(); }
    });
    caller.socket.on('message', test);
    caller.socket.on('close', test);
  });
}

// N callers at once: each sees the first page, or is told every node is busy.
async function Many(url, count, wanted) {
  const callers = Array.from({ length: count }, () => Caller(url));
  const same = (caller) => caller.rows().join('\n') === wanted.join('\n');
  const busy = (caller) => caller.rows().some((row) => row.includes('All nodes are busy'));
  const results = await Promise.allSettled(callers.map((caller) => WhenSeen(caller, () => same(caller) || busy(caller))));
  const wrong = results.map((r, i) => (r.status === 'fulfilled' ? -1 : i)).filter((i) => i >= 0);
  const told = callers.filter((caller) => busy(caller)).length;
  say('many', wrong.length, told, wrong.length ? `caller ${wrong[0]} saw:\n${callers[wrong[0]].rows().join('\n')}` : '');
  for (const caller of callers) caller.socket.close();
  await Promise.all(callers.map((caller) => caller.closed));
}

async function Limits(url, perAddress) {
  const foreign = Caller(url, { origin: 'http://elsewhere.example' });
  const foreignOpened = await new Promise((resolve) => {
    foreign.socket.on('open', () => resolve(true));
    foreign.socket.on('unexpected-response', () => resolve(false));
    foreign.socket.on('close', () => resolve(false));
  });
  const big = Caller(url);
  await new Promise((resolve) => big.socket.on('open', resolve));
  big.socket.send(Buffer.alloc(64 * 1024, 0x41));
  const oversizedClose = await big.closed;
  // One more caller than an address may have at once.
  const callers = Array.from({ length: Number(perAddress) + 1 }, () => Caller(url));
  const opened = await Promise.all(callers.map((caller) => new Promise((resolve) => {
    caller.socket.on('open', () => resolve(1));
    caller.socket.on('unexpected-response', () => resolve(0));
    caller.socket.on('close', () => resolve(0));
  })));
  for (const caller of callers) caller.socket.close();
  await Promise.all(callers.map((caller) => caller.closed));
  say('limits', foreignOpened, oversizedClose, opened.reduce((a, b) => a + b, 0));
}

const [mode, url, ...rest] = process.argv.slice(2);
const modes = {
  browse: () => Browse(url, rest[0]),
  hangup: () => HangUp(url),
  many: () => Many(url.replace(/^http/, 'ws'), Number(rest[0]), fs.readFileSync(rest[1], 'utf8').split('\n').slice(0, 25)),
  limits: () => Limits(url.replace(/^http/, 'ws'), rest[0]),
};
if (!modes[mode]) fail(`unknown mode ${mode}`);
await modes[mode]();
