// The browser in a room on potemaru-server at 127.0.0.1: the web build's
// runner (replay.html, on the page's WebSocket) joins a room that the native
// runner hosts, and both give the same trace byte for byte and the same
// pictures; the game page's own room menu, played as a person plays it,
// hosts a room that a native runner joins by its code, and joins one by the
// code typed. Needs the server program: the build's, or
// POTEMARU_SERVER_PROGRAM.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  BUILD, frames, launchChromium, onPage, pagePoint, pixelDifference, press, recordConsole, serveWeb, sourceConstant,
  waitFrames,
} from './support.js';

const SCENE_RESULT = sourceConstant('src/app/state.h', 'SCENE_RESULT');
const RESULT_WAIT_ENTER = sourceConstant('src/scenes/closing/result.h', 'RESULT_WAIT_ENTER');
// The room menu's tag on the title, its first row (host a room), and where a
// click starts the room's game.
const TAG = sourceConstant('src/app/lobby.cpp', 'TAG');
const CHOICE_Y = sourceConstant('src/app/lobby.cpp', 'CHOICE_Y');
const ROW_HEIGHT = sourceConstant('src/app/lobby.cpp', 'ROW_HEIGHT');
const SEATS_Y = sourceConstant('src/app/lobby.cpp', 'SEATS_Y');
// A frame of the title screen, waiting for Enter.
const TITLE_FRAME = 420;
const SERVER = process.env.POTEMARU_SERVER_PROGRAM ?? path.join(BUILD, 'src/server/potemaru-server');
const FRAMES = 700;
// The host's first turn, the guest's second (tests/net/room_test.cpp plays the same).
const HOST_SCRIPT = '60 press RETURN\n80 press RETURN\n100 press RETURN\n130 press RETURN\n150 press RIGHT\n' +
  '170 press RETURN\n200 press RETURN\n190 shot board.png\n';
const GUEST_SCRIPT = '260 press RETURN\n280 press RETURN\n300 press RETURN\n330 press RETURN\n350 press DOWN\n' +
  '370 press RETURN\n190 shot board.png\n';

// A program started with its output read as it comes; stopped at the end.
function start(program, args, options = {}) {
  const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return { child, exited, output: () => output };
}

async function until(what, done, ms = 20_000) {
  for (const end = Date.now() + ms; Date.now() < end; await new Promise((r) => setTimeout(r, 50))) {
    const value = done();
    if (value) return value;
  }
  throw new Error(`waited ${ms} ms for ${what}`);
}

// The native runner in a new folder holding the built media and
// catalogues, in a Japanese locale unless lang is 'en', on the script;
// read(name) gives a file it wrote.
function startRunner(script, args, lang = 'ja') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'potemaru-room-'));
  fs.symlinkSync(path.join(BUILD, 'media.pack'), path.join(dir, 'media.pack'));
  fs.symlinkSync(path.join(BUILD, 'locale'), path.join(dir, 'locale'));
  fs.writeFileSync(path.join(dir, 'script.txt'), script);
  const env = { ...process.env, LANG: lang === 'en' ? 'en_US.UTF-8' : 'ja_JP.UTF-8' };
  for (const name of ['LANGUAGE', 'LC_ALL', 'LC_MESSAGES']) delete env[name];
  const run = start(path.join(BUILD, 'src/potemaru-replay'), [...args, '--trace', 'trace.jsonl', 'script.txt'],
    { cwd: dir, env });
  const file = (name) => path.join(dir, name);
  return {
    ...run,
    has: (name) => fs.existsSync(file(name)),
    read: (name, encoding) => fs.readFileSync(file(name), encoding),
    // A runner a failed test leaves behind goes with its folder.
    remove: () => {
      run.child.kill('SIGKILL');
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

let web, browser, relay, url;
before(async () => {
  if (!fs.existsSync(SERVER)) return;
  relay = start(SERVER, ['--port', '0']);
  const port = await until('the server', () => relay.output().match(/ port (\d+)/)?.[1]);
  url = `ws://127.0.0.1:${port}`;
  web = await serveWeb({ '/room/guest.txt': GUEST_SCRIPT });
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  await web?.close();
  relay?.child.kill('SIGTERM');
});

const skip = { skip: !fs.existsSync(SERVER) && `no ${SERVER}` };

test('a page joins a room a native runner hosts: the same trace and pictures', skip, async () => {
  const host = startRunner(HOST_SCRIPT,
    ['--window', '--seed', '5', '--frames', String(FRAMES), '--server', url, '--host', 'PP', '--code-file', 'code']);
  try {
    const code = await until('the room', () => host.has('code') && host.read('code', 'utf8'));

    const page = await browser.newPage();
    const said = recordConsole(page);
    try {
      const query = new URLSearchParams({ script: '/room/guest.txt', frames: String(FRAMES), server: url, join: code });
      await page.goto(`${web.url}/replay.html?${query}`);
      await said.watch(page.waitForFunction(() => window.potemaruReplay !== undefined, null, { timeout: 5 * 60_000, polling: 500 }));
      const { status, trace, shot } = await page.evaluate(() => ({
        status: window.potemaruReplay.status,
        trace: window.potemaruReplay.trace,
        shot: window.potemaruReplay.shots['board.png'],
      }));
      assert.equal(await host.exited, 0, host.output());
      assert.equal(status, 0, `replay status\n${said.text()}`);
      const nativeTrace = host.read('trace.jsonl', 'utf8');
      assert.equal(nativeTrace.split('\n').length, FRAMES + 1);
      assert.ok(trace === nativeTrace, 'the page\'s trace is the native runner\'s');
      assert.equal(pixelDifference(host.read('board.png'), Buffer.from(shot, 'base64')), '');
    } finally {
      await page.close();
    }
  } finally {
    host.remove();
  }
});

// ---- the game page's room menu -------------------------------------------------------

// The game page, past its start page, in a browser of the locale, on the
// test's server; its canvas kept on a failure as room/NAME.png.
async function onGamePage(locale, name, body) {
  const address = `${web.url}/index.html?${new URLSearchParams({ server: url })}`;
  await onPage(browser, address, { locale, keep: ['room', name] }, async (page, lines) => {
    await page.locator('#play').click();
    await body(page, lines);
  });
}

async function click(page, x, y) {
  const at = await frames(page);
  await page.mouse.move(...(await pagePoint(page, x, y)));
  await page.mouse.down();
  await waitFrames(page, at + 2);
  await page.mouse.up();
}

// The title's menu, by a key or a click on the prompt.
async function toTitleMenu(page, byPointer) {
  await waitFrames(page, TITLE_FRAME);
  await (byPointer ? click(page, 320, 240) : press(page, 'Enter'));
  await waitFrames(page, (await frames(page)) + 40);
}

// The room's code and our seat, once the server gave us one (the page's
// stderr, on its console).
const roomOf = (lines) => until('the page\'s seat', () => lines.map((l) => l.match(/in room ([A-Z]{6}) on .*, seat (\d)P/)).find(Boolean));

// The page's turn from frame `from` of the page: the three reels stopped
// by Enter, then F12 ends the game; the results stand from some 200 frames on.
async function playTurnToResults(page, from) {
  for (const [after, key] of [[0, 'Enter'], [20, 'Enter'], [40, 'Enter'], [100, 'F12']]) {
    await waitFrames(page, from + after);
    await press(page, key);
  }
}

// F5 at frame `at` of the page: the picture it downloads.
async function screenshotAt(page, at) {
  await waitFrames(page, at);
  const offered = page.waitForEvent('download', { timeout: 30_000 });
  await press(page, 'F5');
  return fs.readFileSync(await (await offered).path());
}

// The native machine's trace: every frame ran, the page's seat stopped the
// reels, and the game ended at the results, which stand at the last frame.
function expectRoomGame(runner, frames, pageSeat) {
  const trace = runner.read('trace.jsonl', 'utf8').trim().split('\n').map((line) => JSON.parse(line));
  assert.equal(trace.length, frames, runner.output());
  assert.ok(trace.some((f) => f.game?.player === pageSeat && f.game.stopped === 3), 'the page\'s seat stopped the reels');
  assert.equal(trace.at(-1).scene, SCENE_RESULT, 'the game ended');
  assert.equal(trace.at(-1).sub, RESULT_WAIT_ENTER, 'the results stand');
  return trace;
}

test('the game page hosts a room by the pointer; a native runner joins by its code; both play the room\'s frames', skip, async () => {
  const ROOM_FRAMES = 900;
  let guest;
  try {
    await onGamePage('en-US', 'hosting', async (page, lines) => {
      await toTitleMenu(page, true);
      await click(page, (TAG[0] + TAG[2]) / 2, (TAG[1] + TAG[3]) / 2);
      await click(page, 320, CHOICE_Y + ROW_HEIGHT / 2);
      const [, code, seat] = await roomOf(lines);
      assert.equal(seat, '1');
      guest = startRunner(`${ROOM_FRAMES - 50} shot results.png\n`,
        ['--window', '--frames', String(ROOM_FRAMES), '--server', url, '--join', code, '--code-file', 'code'], 'en');
      // Its seat taken, the page hears of it within a few frames.
      await until('the guest\'s seat', () => guest.has('code'));
      await waitFrames(page, (await frames(page)) + 30);
      await click(page, 320, SEATS_Y + 20);
      const started = await frames(page);
      await playTurnToResults(page, started + 100);
      const shot = await screenshotAt(page, started + ROOM_FRAMES - 200);
      assert.equal(await guest.exited, 0, guest.output());
      expectRoomGame(guest, ROOM_FRAMES, 1);
      assert.equal(pixelDifference(guest.read('results.png'), shot), '', 'the page\'s results are the runner\'s');
    });
  } finally {
    guest?.remove();
  }
});

test('a native runner hosts; the game page joins by the code typed on its keys; both play the room\'s frames', skip, async () => {
  const ROOM_FRAMES = 1100;
  let host;
  try {
    await onGamePage('ja-JP', 'joining', async (page, lines) => {
      await toTitleMenu(page, false);
      host = startRunner(`${HOST_SCRIPT}${ROOM_FRAMES - 50} shot results.png\n`,
        ['--window', '--seed', '5', '--frames', String(ROOM_FRAMES), '--server', url, '--host', 'PP', '--code-file', 'code']);
      const code = await until('the room', () => host.has('code') && host.read('code', 'utf8'));
      for (const key of ['n', 'ArrowDown', 'Enter', ...code.toLowerCase(), 'Enter']) await press(page, key);
      const joined = await frames(page);
      const [, inRoom, seat] = await roomOf(lines);
      assert.deepEqual([inRoom, seat], [code, '2']);
      // The host starts at once; its turn is over by the room's frame 260.
      await playTurnToResults(page, joined + 450);
      const shot = await screenshotAt(page, joined + ROOM_FRAMES - 150);
      assert.equal(await host.exited, 0, host.output());
      const trace = expectRoomGame(host, ROOM_FRAMES, 2);
      const hostFlipped = trace.findIndex((f) => f.game?.player === 1 && f.game.flip >= 2);
      assert.ok(hostFlipped > 170 && hostFlipped < 180, `the host's keys took its turn (${hostFlipped})`);
      assert.equal(pixelDifference(host.read('results.png'), shot), '', 'the page\'s results are the runner\'s');
    });
  } finally {
    host?.remove();
  }
});
