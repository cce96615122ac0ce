// The game page when the browser or the network fails it: no IndexedDB,
// IndexedDB refused, the storage quota full, stored entries the game cannot
// use, a download dropped or cut short. The game starts in every case but
// the download's, which names the file and tries again at the player's word;
// a write the browser refused is told on the picture, not as saved.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  WEB, builtName, frames, launchChromium, onPage, press, serveWeb, sourceConstant, waitFrames,
} from './support.js';

const NOTE_TOP = sourceConstant('src/app/overlay.cpp', 'NOTE_TOP');
// A frame of the title screen, whose picture is not black where the note
// stands.
const TITLE_FRAME = 420;

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// The page served with the faults given, in an English browser; body(page,
// lines), what the page said told on any failure.
async function onPageServed({ faults = {}, init } = {}, body) {
  const server = await serveWeb({}, faults);
  try {
    await onPage(browser, `${server.url}/index.html`, { init }, body);
  } finally {
    await server.close();
  }
}

async function play(page) {
  await page.locator('#play').click();
  await waitFrames(page, TITLE_FRAME);
}

// The width of the black box the note clears, on its top row.
const noteWidth = (page, top) =>
  page.evaluate((y) => {
    const row = document.getElementById('screen').getContext('2d').getImageData(0, y, 640, 1).data;
    let black = 0;
    for (let i = 0; i < row.length; i += 4) if (row[i] + row[i + 1] + row[i + 2] === 0) ++black;
    return black;
  }, top + 1);

const storedNames = (page) => page.evaluate(async () => Object.keys(await window.potemaruFiles()).sort());

test('without IndexedDB, or with it refused, the game plays, the page says nothing is kept, F5 still downloads', async () => {
  const cases = {
    missing: () => { delete window.indexedDB; },
    refused: () => {
      IDBFactory.prototype.open = function () {
        const request = {};
        setTimeout(() => {
          request.error = new DOMException('refused by the test', 'UnknownError');
          request.onerror?.({ target: request });
        });
        return request;
      };
    },
  };
  for (const [name, init] of Object.entries(cases)) {
    await onPageServed({ init }, async (page) => {
      await page.locator('#play').waitFor({ state: 'visible' });
      assert.match(await page.locator('#nothing-kept').textContent(), /keeps nothing/, `${name}: the note`);
      await play(page);
      const offered = page.waitForEvent('download', { timeout: 30_000 });
      await press(page, 'F5');
      assert.equal((await offered).suggestedFilename(), '1.png', `${name}: the screenshot downloaded`);
    });
  }
});

test('a storage quota full: F5 says on the picture that it could not save, offers nothing, keeps the number', async () => {
  await onPageServed({}, async (page, lines) => {
    await page.locator('#play').waitFor({ state: 'visible' });
    let downloads = 0;
    page.on('download', () => ++downloads);
    // The browser holds to a new quota from the next page on.
    const cdp = await page.context().newCDPSession(page);
    const origin = new URL(page.url()).origin;
    await cdp.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 1 });
    await page.reload();
    await play(page);
    await press(page, 'F5');
    await waitFrames(page, (await frames(page)) + 4);
    const refused = await noteWidth(page, NOTE_TOP);
    assert.ok(lines.some((l) => /cannot save the screenshot .*1\.png .*QuotaExceededError/.test(l)),
      `the console names the picture and the quota:\n${lines.join('\n')}`);
    assert.ok(!(await storedNames(page)).some((n) => n.endsWith('.png')), 'no picture stored');
    assert.equal(downloads, 0, 'no picture offered');

    await cdp.send('Storage.overrideQuotaForOrigin', { origin });
    await page.reload();
    await play(page);
    const offered = page.waitForEvent('download', { timeout: 30_000 });
    await press(page, 'F5');
    assert.equal((await offered).suggestedFilename(), '1.png', 'the number the refused picture had');
    await waitFrames(page, (await frames(page)) + 4);
    const saved = await noteWidth(page, NOTE_TOP);
    assert.ok(refused > saved && saved > 0, `the note "could not save" (${refused} wide) is not "saved" (${saved})`);
  });
});

test('stored entries of other names or types are set aside once, and the glyph sheet stays the server\'s', async () => {
  const strays = ['スクリーンショット', '../glyphs.sheet', 'media.pack', 'Slot.txt', 'スクリーンショット/01.png', 7];
  await onPageServed({}, async (page, lines) => {
    await page.locator('#play').waitFor({ state: 'visible' });
    await page.evaluate(async (keys) => {
      const db = await new Promise((resolve, reject) => {
        const request = indexedDB.open('potemaru');
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      await new Promise((resolve, reject) => {
        const t = db.transaction('files', 'readwrite');
        for (const key of keys) t.objectStore('files').put(key === 'Slot.txt' ? '1 2 3' : new Uint8Array([1, 2, 3]), key);
        t.objectStore('files').put(new TextEncoder().encode('volume 50\n'), 'Sound.txt');
        t.oncomplete = resolve;
        t.onabort = () => reject(t.error);
      });
      db.close();
    }, strays);

    lines.length = 0;
    await page.reload();
    await page.locator('#play').waitFor({ state: 'visible' });
    const setAside = lines.filter((l) => /set aside/.test(l));
    assert.equal(setAside.length, strays.length, `one line for each stray:\n${setAside.join('\n')}`);
    for (const key of strays) assert.ok(setAside.some((l) => l.includes(JSON.stringify(String(key)))), `${key} named`);
    assert.deepEqual(await storedNames(page), ['Sound.txt'], 'the player\'s file stays');
    const size = await page.evaluate(() => Module.FS.stat('/glyphs.sheet').size);
    assert.equal(size, fs.statSync(path.join(WEB, builtName('glyphs.sheet'))).size, 'the glyph sheet');
    await play(page);

    lines.length = 0;
    await page.reload();
    await page.locator('#play').waitFor({ state: 'visible' });
    assert.ok(!lines.some((l) => /set aside/.test(l)), 'set aside once only');
  });
});

test('a download dropped or cut short names the file, and trying again starts the game', async () => {
  const cases = [
    ['glyphs.sheet', 'cut'],
    ['glyphs.sheet', 'drop'],
    ['locale/en/LC_MESSAGES/potemaru.mo', 'drop'],
  ];
  for (const [file, kind] of cases) {
    await onPageServed({ faults: { [`/${builtName(file)}`]: [kind] } }, async (page) => {
      await page.locator('#retry').waitFor({ state: 'visible', timeout: 30_000 }).catch((e) => {
        throw new Error(`${kind} ${file}: no offer to try again: ${e.message}`);
      });
      const status = await page.locator('#status').textContent();
      assert.ok(status.includes(file), `${kind} ${file}: the status names it: ${status}`);
      await page.locator('#retry').click();
      await play(page);
    });
  }
});

test('a media file dropped or cut short is named on the console, the game goes on, and the next ask fetches it', async () => {
  // The title's music, which the title asks for again when it comes back.
  const music = 'media/bgm/qelau03.mp3';
  for (const kind of ['drop', 'cut']) {
    await onPageServed({ faults: { [`/${builtName(music)}`]: [kind] } }, async (page, lines) => {
      await play(page);
      assert.ok(lines.some((l) => l.includes(`cannot fetch ${music}`)), `${kind}: named:\n${lines.join('\n')}`);
      const there = await page.evaluate((name) => potemaruMedia.load(name).then(
        () => Module.FS.analyzePath('/potemaru/' + name).exists), music);
      assert.ok(there, `${kind}: fetched when asked again`);
    });
  }
});
