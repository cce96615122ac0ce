// The web build's download and start, for the table of docs/benchmarks.md:
// the bytes of build-web/ (its .gz and .br copies left out) and of what the
// game's page has fetched when its first frame shows, raw and each file
// gzip-compressed at level 9 (as its .gz copy, or a server that compresses,
// sends it), and the time to the first frame in headless Chromium, five times
// from an empty cache: from the start of the page's load, and from the click
// on #play, which comes as soon as the button can be clicked. Prints the
// medians.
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

// {raw, gzip} bytes of the files, relative to build-web/.
function sizes(names) {
  let raw = 0, gzip = 0;
  for (const name of names) {
    const bytes = fs.readFileSync(path.join(WEB, name));
    raw += bytes.length;
    gzip += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  return { raw, gzip };
}

const all = files(WEB).map((file) => path.relative(WEB, file)).filter((name) => !/\.(gz|br)$/.test(name));
for (const name of all) {
  const { raw, gzip } = sizes([name]);
  console.log(`${name.padEnd(40)} ${String(raw).padStart(10)} ${String(gzip).padStart(10)}`);
}
const folder = sizes(all);
console.log(`build-web/ in all: ${mb(folder.raw)} raw, ${mb(folder.gzip)} gzip-compressed`);

const server = await serveWeb();
const browser = await launchChromium();
const fromLoad = [], fromClick = [];
// What the game's page has fetched from the server by its first frame.
const fetched = new Set();
try {
  for (let run = 0; run < RUNS; ++run) {
    const context = await browser.newContext();
    // Times on the page's own clock, which starts with its load.
    await context.addInitScript(() => {
      document.addEventListener('click', (e) => { if (e.target.id === 'play') window.playClickedAt ??= performance.now(); }, true);
      const watch = () => {
        if ((window.potemaruFrames ?? 0) >= 1) {
          window.firstFrameAt = performance.now();
          window.fetchedByThen = performance.getEntriesByType('resource')
            .filter((entry) => entry.responseEnd <= window.firstFrameAt).map((entry) => entry.name);
        } else requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);
    });
    const page = await context.newPage();
    await page.goto(`${server.url}/index.html`, { waitUntil: 'commit' });
    await page.locator('#play').click();
    await page.waitForFunction(() => window.firstFrameAt !== undefined, null, { timeout: 60_000 });
    const { firstFrameAt, playClickedAt, fetchedByThen } = await page.evaluate(() => ({
      firstFrameAt: window.firstFrameAt,
      playClickedAt: window.playClickedAt,
      fetchedByThen: window.fetchedByThen,
    }));
    fetched.add('index.html');
    for (const url of fetchedByThen) {
      const name = decodeURIComponent(new URL(url).pathname.slice(1));
      if (all.includes(name)) fetched.add(name);
    }
    fromLoad.push(firstFrameAt);
    fromClick.push(firstFrameAt - playClickedAt);
    console.log(`run ${run + 1}: first frame ${firstFrameAt.toFixed(0)} ms after the load began, ${(firstFrameAt - playClickedAt).toFixed(0)} ms after the click`);
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
const download = sizes([...fetched]);
console.log(`the game page's download (${[...fetched].sort().join(', ')}): ${mb(download.raw)} raw, ${mb(download.gzip)} gzip-compressed`);
console.log(`first frame, median of ${RUNS}: ${median(fromLoad).toFixed(0)} ms from the load, ${median(fromClick).toFixed(0)} ms from the click`);
