// The web build shows the desktop's frames: replay.html runs the runner's
// scripts in headless Chromium (the headless backend, the browser's decoders,
// the glyph sheet) and every shot's pixels, and the whole trace, equal those
// of the native runner for the same script, seed and language.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  formatScript, keepFailure, launchChromium, parseScript, pixelDifference, readSource, recordConsole, runNative,
  serveWeb, shotName, decodePng,
} from './support.js';

// FNV-1a, 64 bits, of the RGB bytes: the digest the native tests keep.
// In two 32-bit halves; the prime is 2^40 + 435.
function rgbDigest(png) {
  const { rgba } = decodePng(png);
  let lo = 0x84222325, hi = 0xcbf29ce4;
  for (let i = 0; i < rgba.length; ++i) {
    if (i % 4 === 3) continue;
    lo = (lo ^ rgba[i]) >>> 0;
    const low = lo * 435;
    hi = (Math.imul(hi, 435) + (lo << 8) + Math.floor(low / 0x100000000)) >>> 0;
    lo = low >>> 0;
  }
  return hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0');
}

// {frame: digest} of the pictures a native test keeps: the frames to shoot.
function keptDigests(file) {
  const digests = new Map();
  for (const line of readSource(file).trim().split('\n')) {
    const [frame, hex] = line.split(/\s+/);
    digests.set(Number(frame), hex.toLowerCase().padStart(16, '0'));
  }
  return digests;
}

// Each script with the shots and seed of the native test that keeps its
// pictures: the pixel test's tour, the keys-only test's whole game for two.
const RUNS = [
  { script: 'scripts/bench-tour.txt', seed: 0, lang: 'ja', kept: 'tests/app/frames/tour.txt' },
  { script: 'tests/app/keys-only/whole-game.txt', seed: 7, lang: 'ja', kept: 'tests/app/keys-only/whole-game.shots' },
  // The English catalogue's texts come from the same glyph sheet; no
  // native digests are kept of them.
  { script: 'scripts/bench-tour.txt', seed: 0, lang: 'en', kept: 'tests/app/frames/tour.txt' },
];

let server, browser;
const scripts = {};
for (const run of RUNS) {
  const digests = keptDigests(run.kept);
  run.digests = run.lang === 'ja' ? digests : null;
  run.text = readSource(run.script) + formatScript([...digests.keys()].map((f) => ({ frame: f, verb: 'shot', args: [shotName(f)] })));
  run.path = `/test-scripts/${run.lang}/${run.script}`;
  scripts[run.path] = run.text;
}

before(async () => {
  server = await serveWeb(scripts);
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

for (const run of RUNS) {
  test(`${run.script} (${run.lang}, seed ${run.seed}): the browser's shots and trace are the native runner's`, async () => {
    const native = runNative(run.text, { seed: run.seed, lang: run.lang });
    assert.equal(native.status, 0, native.stderr);
    const shotFrames = parseScript(run.text).filter((l) => l.verb === 'shot').map((l) => l.frame);
    assert.equal(Object.keys(native.shots).length, shotFrames.length, 'the native runner took every shot');
    // The native pictures are the ones the desktop's pixel test keeps, and
    // this test reads PNGs as that test does.
    if (run.digests)
      for (const [frame, digest] of run.digests)
        assert.equal(rgbDigest(native.shots[shotName(frame)]), digest, `native frame ${frame}`);

    const page = await browser.newPage();
    const said = recordConsole(page);
    try {
      const query = new URLSearchParams({ script: run.path, seed: String(run.seed), lang: run.lang });
      await page.goto(`${server.url}/replay.html?${query}`);
      await said.watch(
        page.waitForFunction(() => window.potemaruReplay !== undefined, null, { timeout: 15 * 60_000, polling: 500 }),
      );
      const { status, trace, names } = await page.evaluate(() => ({
        status: window.potemaruReplay.status,
        trace: window.potemaruReplay.trace,
        names: Object.keys(window.potemaruReplay.shots),
      }));
      assert.equal(status, 0, `replay status\n${said.text()}`);
      const nativeLines = native.trace.split('\n'), webLines = trace.split('\n');
      assert.ok(nativeLines.length > shotFrames.at(-1), 'a trace line a frame');
      const firstOther = nativeLines.findIndex((line, i) => line !== webLines[i]);
      assert.ok(
        firstOther < 0 && webLines.length === nativeLines.length,
        `trace line ${firstOther + 1} differs:\n native ${nativeLines[firstOther]}\n web    ${webLines[firstOther]}`,
      );
      assert.deepEqual(names.sort(), Object.keys(native.shots).sort(), 'the shots taken');

      // Both pictures of each frame that differs are kept for a look.
      const differing = [];
      const folder = `web-frames/${run.lang}-${path.basename(run.script, '.txt')}`;
      for (const frame of shotFrames) {
        const name = shotName(frame);
        const web = Buffer.from(await page.evaluate((n) => window.potemaruReplay.shots[n], name), 'base64');
        const difference = pixelDifference(native.shots[name], web);
        if (!difference) continue;
        const kept = [keepFailure(folder, `${frame}-native.png`, native.shots[name]),
          keepFailure(folder, `${frame}-web.png`, web)];
        differing.push(`frame ${frame}: ${difference}: ${kept.join(' against ')}`);
      }
      assert.deepEqual(differing, [], `frames of ${run.script} differ from the native runner's`);
    } finally {
      await page.close();
    }
  });
}
