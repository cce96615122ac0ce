// The web build's download and start, for the README's benchmark table:
// the bytes of build-web/, raw and each file gzip-compressed at level 9 (as a
// server that compresses would send them), and the time to the first frame
// in headless Chromium, five times from an empty cache: from the start of
// the page's load, and from the click on #play, which the test makes as soon
// as the button can be clicked. Prints the medians.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { WEB, launchChromium, serveWeb } from './support.js';

const RUNS = 5;

function files(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    return entry.isDirectory() ? files(full) : [full];
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mb = (bytes) => (bytes / 1e6).toFixed(2) + ' MB';

let raw = 0, gzip = 0;
for (const file of files(WEB)) {
  const bytes = fs.readFileSync(file);
  const packed = zlib.gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  gzip += packed;
  console.log(`${path.relative(WEB, file).padEnd(24)} ${String(bytes.length).padStart(10)} ${String(packed).padStart(10)}`);
}
console.log(`build-web/ in all: ${mb(raw)} raw, ${mb(gzip)} gzip-compressed`);

const server = await serveWeb();
const browser = await launchChromium();
const fromLoad = [], fromClick = [];
try {
  for (let run = 0; run < RUNS; ++run) {
    const context = await browser.newContext();
    // Times on the page's own clock, which starts with its load.
    await context.addInitScript(() => {
      document.addEventListener('click', (e) => { if (e.target.id === 'play') window.playClickedAt ??= performance.now(); }, true);
      const watch = () => {
        if ((window.potemaruFrames ?? 0) >= 1) window.firstFrameAt = performance.now();
        else requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);
    });
    const page = await context.newPage();
    await page.goto(`${server.url}/index.html`, { waitUntil: 'commit' });
    await page.locator('#play').click();
    await page.waitForFunction(() => window.firstFrameAt !== undefined, null, { timeout: 60_000 });
    const { firstFrameAt, playClickedAt } = await page.evaluate(() => ({
      firstFrameAt: window.firstFrameAt,
      playClickedAt: window.playClickedAt,
    }));
    fromLoad.push(firstFrameAt);
    fromClick.push(firstFrameAt - playClickedAt);
    console.log(`run ${run + 1}: first frame ${firstFrameAt.toFixed(0)} ms after the load began, ${(firstFrameAt - playClickedAt).toFixed(0)} ms after the click`);
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
console.log(`first frame, median of ${RUNS}: ${median(fromLoad).toFixed(0)} ms from the load, ${median(fromClick).toFixed(0)} ms from the click`);
