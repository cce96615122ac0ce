// The browser in a room: the web build's runner (replay.html, on the page's
// WebSocket) joins a room that the native runner hosts on potemaru-server at
// 127.0.0.1, and both give the same trace byte for byte and the same
// pictures. Needs the server program: the build's, or POTEMARU_SERVER_PROGRAM.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { BUILD, launchChromium, pixelDifference, recordConsole, serveWeb } from './support.js';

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

let web, browser, relay;
before(async () => {
  if (!fs.existsSync(SERVER)) return;
  relay = start(SERVER, ['--port', '0']);
  relay.port = await until('the server', () => relay.output().match(/ port (\d+)/)?.[1]);
  web = await serveWeb({ '/room/guest.txt': GUEST_SCRIPT });
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  await web?.close();
  relay?.child.kill('SIGTERM');
});

test('a page joins a room a native runner hosts: the same trace and pictures', { skip: !fs.existsSync(SERVER) && `no ${SERVER}` }, async () => {
  const url = `ws://127.0.0.1:${relay.port}`;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'potemaru-room-'));
  try {
    fs.symlinkSync(path.join(BUILD, 'media.pack'), path.join(dir, 'media.pack'));
    fs.symlinkSync(path.join(BUILD, 'locale'), path.join(dir, 'locale'));
    fs.writeFileSync(path.join(dir, 'script.txt'), HOST_SCRIPT);
    const env = { ...process.env, LANG: 'ja_JP.UTF-8' };
    for (const name of ['LANGUAGE', 'LC_ALL', 'LC_MESSAGES']) delete env[name];
    const host = start(path.join(BUILD, 'src/potemaru-replay'),
      ['--window', '--seed', '5', '--frames', String(FRAMES), '--server', url, '--host', 'PP', '--code-file', 'code',
        '--trace', 'trace.jsonl', 'script.txt'], { cwd: dir, env });
    const code = await until('the room', () => fs.existsSync(path.join(dir, 'code')) && fs.readFileSync(path.join(dir, 'code'), 'utf8'));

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
      const nativeTrace = fs.readFileSync(path.join(dir, 'trace.jsonl'), 'utf8');
      assert.equal(nativeTrace.split('\n').length, FRAMES + 1);
      assert.ok(trace === nativeTrace, 'the page\'s trace is the native runner\'s');
      assert.equal(pixelDifference(fs.readFileSync(path.join(dir, 'board.png')), Buffer.from(shot, 'base64')), '');
    } finally {
      await page.close();
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
