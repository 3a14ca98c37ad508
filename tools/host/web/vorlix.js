// The caller's terminal in the browser: xterm.js at 80 x 25 in the PC's colours, joined to
// the door over a WebSocket of this server. The door's bytes are UTF-8 and arrive as binary
// messages; the caller's keys leave as UTF-8, the special keys as a PC caller's ANSI terminal
// sends them.
'use strict';

// The PC's 16 colours, in the ANSI order the door's colour sequences use.
const kPcColours = {
  black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
  blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
  brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
  brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  foreground: '#aaaaaa', background: '#000000', cursor: '#aaaaaa',
};

// The door reads ESC and the two characters after it as a cursor key, so every special key
// goes out as ESC and two characters: the cursor keys, Home and End as the door knows them,
// the others in the same form so that none leaves a stray character behind.
const kKeys = {
  ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D',
  Home: '\x1b[H', End: '\x1b[K', PageUp: '\x1b[V', PageDown: '\x1b[U', Insert: '\x1b[@',
  F1: '\x1bOP', F2: '\x1bOQ', F3: '\x1bOw', F4: '\x1bOx', F5: '\x1bOt',
  F6: '\x1bOu', F7: '\x1bOq', F8: '\x1bOr', F9: '\x1bOs', F10: '\x1bOp',
  Backspace: '\b', Delete: '\x7f', Enter: '\r', Escape: '\x1b', Tab: '\t',
};

const terminal = new Terminal({
  cols: 80,
  rows: 25,
  scrollback: 0,
  customGlyphs: true,
  drawBoldTextInBrightColors: true,
  fontFamily: 'monospace',
  fontSize: 16,
  theme: kPcColours,
});
terminal.open(document.getElementById('terminal'));

const status = document.getElementById('status');
const socket = new WebSocket(`ws://${location.host}/`, 'vorlix-caller');
socket.binaryType = 'arraybuffer';
const encoder = new TextEncoder();
const send = (text) => {
  if (socket.readyState === WebSocket.OPEN) socket.send(encoder.encode(text));
};

socket.onopen = () => { status.textContent = 'Connected.'; terminal.focus(); };
socket.onmessage = (event) => terminal.write(new Uint8Array(event.data));
socket.onclose = () => {
  status.textContent = 'The call has ended. Reload the page to call again.';
  terminal.options.disableStdin = true;
};

terminal.attachCustomKeyEventHandler((event) => {
  if (event.ctrlKey || event.altKey || event.metaKey) return true;
  const sequence = kKeys[event.key];
  if (sequence === undefined) return true;
  if (event.type === 'keydown') send(sequence);
  event.preventDefault();  // the browser's own use of the key: F5 reloads, Backspace goes back
  return false;
});
terminal.onData(send);

// For the page's tests: the terminal and its connection.
window.vorlix = { terminal, socket };
