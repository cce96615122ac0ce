// What the browser tests share: the folders, a static server for build-web/,
// headless Chromium, the native runner, and a PNG reader.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const BUILD = path.resolve(ROOT, process.env.POTEMARU_BUILD ?? 'build');
export const WEB = path.resolve(ROOT, process.env.POTEMARU_WEB ?? 'build-web');

export function readSource(relative) {
  return fs.readFileSync(path.join(ROOT, relative), 'utf8');
}

// A number or a brace list of numbers that a source file gives a constant
// (`NAME = 5`, `NAME[N] = {1, 2}`), so that the tests follow the game.
export function sourceConstant(relative, name) {
  const found = readSource(relative).match(new RegExp(`\\b${name}\\b(?:\\[\\w*\\])?\\s*=\\s*(\\{[^}]*\\}|-?\\d+)`));
  if (!found) throw new Error(`${name} is not in ${relative}`);
  const numbers = found[1].match(/-?\d+/g).map(Number);
  return found[1].startsWith('{') ? numbers : numbers[0];
}

// ---- scripts in the runner's format -----------------------------------------

// [{frame, verb, args}] of a script's lines, comments and blanks left out.
export function parseScript(text) {
  const lines = [];
  for (const raw of text.split('\n')) {
    const line = raw.replace(/#.*/, '').trim();
    if (!line) continue;
    const [frame, verb, ...args] = line.split(/\s+/);
    lines.push({ frame: Number(frame), verb, args });
  }
  return lines;
}

export function formatScript(lines) {
  return lines.map((l) => [l.frame, l.verb, ...l.args].join(' ') + '\n').join('');
}

// The PNG name of the shot after frame N.
export function shotName(frame) {
  return `shot-${String(frame).padStart(5, '0')}.png`;
}

// [{frame, ...}] of a --trace text, indexed by frame.
export function parseTrace(text) {
  const byFrame = [];
  for (const line of text.split('\n')) {
    if (!line) continue;
    const record = JSON.parse(line);
    byFrame[record.frame] = record;
  }
  return byFrame;
}

// ---- the native runner -------------------------------------------------------

// Runs build/src/potemaru-replay on the script in a new folder holding the
// built media.pack and catalogues, in a Japanese locale unless lang is 'en'.
// Returns the exit status, stderr, the trace text and {name: PNG bytes} of
// every shot line.
export function runNative(script, { seed = 0, lang = 'ja', args = [] } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'potemaru-native-'));
  try {
    fs.symlinkSync(path.join(BUILD, 'media.pack'), path.join(dir, 'media.pack'));
    fs.symlinkSync(path.join(BUILD, 'locale'), path.join(dir, 'locale'));
    fs.writeFileSync(path.join(dir, 'script.txt'), script);
    const env = { ...process.env, LANG: lang === 'en' ? 'en_US.UTF-8' : 'ja_JP.UTF-8' };
    for (const name of ['LANGUAGE', 'LC_ALL', 'LC_MESSAGES']) delete env[name];
    const run = spawnSync(
      path.join(BUILD, 'src/potemaru-replay'),
      ['--seed', String(seed), ...args, '--trace', 'trace.jsonl', 'script.txt'],
      { cwd: dir, env, encoding: 'utf8', maxBuffer: 64 << 20 },
    );
    if (run.error) throw run.error;
    const shots = {};
    for (const line of parseScript(script)) {
      const file = path.join(dir, line.args[0] ?? '');
      if (line.verb === 'shot' && fs.existsSync(file)) shots[line.args[0]] = fs.readFileSync(file);
    }
    const tracePath = path.join(dir, 'trace.jsonl');
    const trace = fs.existsSync(tracePath) ? fs.readFileSync(tracePath, 'utf8') : '';
    return { status: run.status, stderr: run.stderr, trace, shots };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// ---- what a failure keeps ------------------------------------------------------

const emptied = new Set();

// Keeps the bytes (a PNG file's, say) for the developer to look at, as
// build/test-failures/FOLDER/NAME, which outlives the run; its path. The
// first keep of a run into a folder empties it of an earlier run's files.
export function keepFailure(folder, name, bytes) {
  const dir = path.join(BUILD, 'test-failures', folder);
  if (!emptied.has(dir)) {
    fs.rmSync(dir, { recursive: true, force: true });
    fs.mkdirSync(dir, { recursive: true });
    emptied.add(dir);
  }
  const file = path.join(dir, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// ---- serving build-web/ ------------------------------------------------------

// The name build-web/ serves a file of the build under (name.HASH.ext,
// scripts/finish-web.mjs), from the table in its index.html.
export function builtName(name) {
  const table = fs.readFileSync(path.join(WEB, 'index.html'), 'utf8').match(/const potemaruAssets = (\{.*?\});/);
  const found = table && JSON.parse(table[1])[name];
  if (!found) throw new Error(`${name} is not a file of the build in ${WEB}`);
  return found;
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// Serves build-web/ on 127.0.0.1 at a free port, with extra {path: text}
// pages beside it (the scripts the replay page fetches). Nothing is cached.
// faults[path] = [kind, ...] spoils the next requests of a file, one kind a
// request: 'drop' closes the connection after the headers, 'cut' after half
// the bytes that its Content-Length announces.
export async function serveWeb(extra = {}, faults = {}) {
  const root = fs.realpathSync(WEB);
  const server = http.createServer((request, response) => {
    const urlPath = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const send = (status, type, body) => {
      response.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store' });
      response.end(body);
    };
    if (urlPath in extra) return send(200, TYPES['.txt'], extra[urlPath]);
    const file = path.join(root, urlPath.endsWith('/') ? urlPath + 'index.html' : urlPath);
    if (!file.startsWith(root + path.sep) || !fs.statSync(file, { throwIfNoEntry: false })?.isFile())
      return send(404, TYPES['.txt'], 'not found');
    const body = fs.readFileSync(file);
    const fault = faults[urlPath]?.shift();
    if (fault) {
      response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length });
      const sent = fault === 'cut' ? body.length >> 1 : 0;
      return response.write(body.subarray(0, sent), () => request.socket.destroy());
    }
    send(200, TYPES[path.extname(file)] ?? 'application/octet-stream', body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// ---- headless Chromium ---------------------------------------------------------

// Debian's Chromium, never a downloaded one, kept off the network but for
// localhost. Playwright gives every launch a new empty profile.
export function launchChromium() {
  return chromium.launch({
    executablePath: process.env.POTEMARU_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      // A tab that is not looked at must still run its frames and sounds.
      '--autoplay-policy=no-user-gesture-required',
      '--disable-background-timer-throttling',
      '--disable-renderer-backgrounding',
      '--disable-backgrounding-occluded-windows',
    ],
  });
}

// Collects what the page says on its console and what it throws, for the
// messages of a failing test; watch(promise) fails as soon as the page
// throws, rather than when a wait runs out.
export function recordConsole(page) {
  const lines = [];
  let thrown;
  const threw = new Promise((resolve, reject) => { thrown = reject; });
  threw.catch(() => {});
  page.on('console', (message) => lines.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => {
    lines.push(`page error: ${error.message}`);
    thrown(new Error(`the page threw: ${error.message}`));
  });
  return {
    text: () => lines.slice(-40).join('\n'),
    watch: (promise) => Promise.race([promise, threw]),
  };
}

// ---- the game page in real time ------------------------------------------------

// The frames the page has shown, and a wait for the count to reach n.
export const frames = (page) => page.evaluate(() => window.potemaruFrames);
export async function waitFrames(page, count) {
  await page.waitForFunction((n) => window.potemaruFrames >= n, count, { timeout: 60_000 });
}

// A key held across two frames, as a player's press.
export async function press(page, key) {
  const at = await frames(page);
  await page.keyboard.down(key);
  await waitFrames(page, at + 2);
  await page.keyboard.up(key);
}

// Where a point of the 640x480 picture lies on the page: the picture is
// scaled into the canvas with its aspect kept, centred.
export async function pagePoint(page, x, y) {
  const box = await page.locator('#screen').boundingBox();
  const scale = Math.min(box.width / 640, box.height / 480);
  return [
    box.x + (box.width - 640 * scale) / 2 + (x + 0.5) * scale,
    box.y + (box.height - 480 * scale) / 2 + (y + 0.5) * scale,
  ];
}

// The picture on the page's canvas, as PNG bytes: the game's and the
// overlay's (a note, the room menu).
export async function canvasPicture(page) {
  const data = await page.evaluate(() => document.getElementById('screen').toDataURL('image/png'));
  return Buffer.from(data.slice(data.indexOf(',') + 1), 'base64');
}

// The page at url in a new 800x600 browser context of the locale, init run
// before the page's own scripts: body(page, lines), with the lines the page
// says on its console. On a failure the message tells what the page said,
// and keep ([folder, name]) keeps the canvas (keepFailure).
export async function onPage(browser, url, { locale = 'en-US', init, keep } = {}, body) {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 }, locale });
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  const said = recordConsole(page);
  const lines = [];
  page.on('console', (message) => lines.push(message.text()));
  try {
    await said.watch((async () => {
      await page.goto(url);
      await body(page, lines);
    })());
  } catch (error) {
    if (keep) {
      const picture = await canvasPicture(page).catch(() => null);
      if (picture) error.message += `\nthe page's canvas: ${keepFailure(keep[0], `${keep[1]}.png`, picture)}`;
    }
    error.message += `\nthe page said:\n${said.text()}`;
    throw error;
  } finally {
    await context.close();
  }
}

// ---- the game page on the test's clock --------------------------------------------

// The page runs on a clock the test moves (Playwright's), so that every key
// and click comes in the frame it is meant for. When potemaruFrames says N,
// frame N's picture is up and the game sleeps before frame N's body, which
// reads the keys. The clock goes 4 ms a step: a step wakes the game at most
// once, and the game reads the time at the step's end, so its frames keep
// within 4 ms of their times.
export const shown = (page) => page.evaluate(() => window.potemaruFrames ?? 0);
export async function runTo(page, frame) {
  let last = -1, since = Date.now();
  for (let at = await shown(page); at < frame; at = await shown(page)) {
    if (at !== last) [last, since] = [at, Date.now()];
    // A minute without a frame: the game has stopped.
    if (Date.now() - since > 60_000) throw new Error(`the game stopped at frame ${at}, not reaching ${frame}`);
    await page.clock.runFor(4);
  }
}

// A browser context (options as Playwright's) in which the game page deals
// the native runner's game of the seed, on a clock the test moves.
export async function clockedContext(browser, seed, options) {
  const context = await browser.newContext(options);
  // The game seeds its random numbers from the first four bytes of the
  // browser's entropy; these make it the runner's --seed, so that the page
  // deals the native game.
  await context.addInitScript((seed) => {
    const stream = [seed & 0xff, (seed >> 8) & 0xff, (seed >> 16) & 0xff, (seed >> 24) & 0xff];
    Object.defineProperty(crypto, 'getRandomValues', {
      value: (array) => {
        const bytes = new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
        for (let i = 0; i < bytes.length; ++i) bytes[i] = stream.shift() ?? 0;
        return array;
      },
    });
    // No sound device, as in the runner: the sounds then take their time on
    // the page's clock, which the test moves, not on the device's.
    delete window.AudioContext;
    delete window.webkitAudioContext;
  }, seed);
  await context.clock.install();
  return context;
}

// #play with the clock stopped, clicked or tapped; the frame shown first.
export async function startGame(page, { tap = false } = {}) {
  await page.clock.resume();
  await page.locator('#play').waitFor({ state: 'visible' });
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  await (tap ? page.locator('#play').tap() : page.locator('#play').click());
  await runTo(page, 1);
  return shown(page);
}

// ---- PNG ---------------------------------------------------------------------

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

const CHANNELS = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

// The pixels of an 8-bit, non-interlaced PNG of any colour type, as RGBA
// (alpha 255 where the file has none): {width, height, rgba}. Anything
// else throws: the two builds' pictures are compared as what a viewer shows.
export function decodePng(bytes) {
  if (bytes.subarray(0, 8).toString('latin1') !== '\x89PNG\r\n\x1a\n') throw new Error('not a PNG');
  let width = 0, height = 0, type = -1, palette = null, transparency = null;
  const data = [];
  for (let at = 8; at + 8 <= bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const kind = bytes.subarray(at + 4, at + 8).toString('latin1');
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (body.length !== length) throw new Error(`PNG chunk ${kind} cut short`);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      type = body[9];
      if (body[8] !== 8 || !(type in CHANNELS) || body[12] !== 0)
        throw new Error(`PNG of depth ${body[8]}, colour type ${type}, interlace ${body[12]}: not read here`);
    } else if (kind === 'PLTE') palette = body;
    else if (kind === 'tRNS') transparency = body;
    else if (kind === 'IDAT') data.push(body);
    else if (kind === 'IEND') break;
    at += 12 + length;
  }
  const channels = CHANNELS[type];
  const stride = width * channels;
  const raw = zlib.inflateSync(Buffer.concat(data));
  if (raw.length !== (stride + 1) * height) throw new Error('PNG data of the wrong length');
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const from = y * (stride + 1) + 1, to = y * stride;
    if (filter > 4) throw new Error(`PNG filter ${filter}`);
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[to + x - channels] : 0;
      const b = y > 0 ? rows[to + x - stride] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) predicted = paeth(a, b, x >= channels && y > 0 ? rows[to + x - stride - channels] : 0);
      rows[to + x] = (raw[from + x] + predicted) & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4, 255);
  for (let i = 0, p = 0; i < rgba.length; i += 4, p += channels) {
    if (type === 3) {
      const index = rows[p];
      rgba[i] = palette[index * 3];
      rgba[i + 1] = palette[index * 3 + 1];
      rgba[i + 2] = palette[index * 3 + 2];
      rgba[i + 3] = transparency?.[index] ?? 255;
    } else if (channels < 3) {
      rgba[i] = rgba[i + 1] = rgba[i + 2] = rows[p];
      if (channels === 2) rgba[i + 3] = rows[p + 1];
    } else {
      rgba[i] = rows[p];
      rgba[i + 1] = rows[p + 1];
      rgba[i + 2] = rows[p + 2];
      if (channels === 4) rgba[i + 3] = rows[p + 3];
    }
  }
  return { width, height, rgba };
}

// '' when two PNGs hold the same pixels, else what differs.
export function pixelDifference(expectedPng, actualPng) {
  const e = decodePng(expectedPng), a = decodePng(actualPng);
  if (e.width !== a.width || e.height !== a.height)
    return `size ${a.width}x${a.height}, not ${e.width}x${e.height}`;
  let count = 0, first = -1;
  for (let i = 0; i < e.rgba.length; i += 4) {
    if (e.rgba.readUInt32BE(i) === a.rgba.readUInt32BE(i)) continue;
    if (first < 0) first = i;
    ++count;
  }
  if (count === 0) return '';
  const x = (first / 4) % e.width, y = Math.floor(first / 4 / e.width);
  const rgba = (img) => Array.from(img.rgba.subarray(first, first + 4)).join(',');
  return `${count} pixels differ, the first at (${x}, ${y}): ${rgba(a)}, not ${rgba(e)}`;
}
