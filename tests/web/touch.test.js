// The game page on a phone, in Chromium's touch emulation, upright (390x844)
// and on its side (844x390): the picture as large as the screen leaves
// beside the touch controls, which never cover it; every control reaches
// its key's effect, the taps shorter than a frame, as the native runner's
// key presses do; the title says tap until a key is pressed.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, test } from 'node:test';

import {
  clockedContext, formatScript, launchChromium, parseTrace, pixelDifference, recordConsole, runNative, runTo,
  serveWeb, sourceConstant, startGame,
} from './support.js';

const SEED = 3;
const RESULT_WAIT_ENTER = sourceConstant('src/scenes/closing/result.h', 'RESULT_WAIT_ENTER');
const STAFF_SCROLL = sourceConstant('src/scenes/closing/staff.h', 'STAFF_SCROLL');
const HINT_MARGIN = sourceConstant('src/app/overlay.cpp', 'HINT_MARGIN');
const TEXT_SIZE = sourceConstant('src/app/overlay.cpp', 'TEXT_SIZE');
const [HELP_LEFT, HELP_TOP] = sourceConstant('src/app/overlay.cpp', 'HELP_PANEL');
const HELP_RIGHT = 640 - HELP_LEFT;  // as far from either side

// The runner's keys, as the controls' KeyboardEvent codes.
const CONTROL = { RETURN: 'Enter', BACK: 'Backspace', S: 'KeyS', F12: 'F12', F5: 'F5' };

// Two ways through the game by the controls alone, each ending in a
// screenshot: the menu left and entered again, a game for one ended early
// (F12) to the results; the staff credits (S) sped up by a held Enter. The
// second starts without a reload, so its game is dealt from another seed:
// the credits deal none.
const WAYS = [
  {
    name: 'to the results',
    script: [[300, 'press', 'RETURN'], [310, 'press', 'BACK'], [320, 'press', 'RETURN'], [330, 'press', 'RETURN'],
      [600, 'press', 'F12']],
    shotAt: 1000,
    standing: (line) => line.result && line.sub === RESULT_WAIT_ENTER,
  },
  {
    name: 'to the credits',
    script: [[300, 'press', 'RETURN'], [310, 'press', 'S'], [700, 'hold', 'RETURN', '60']],
    shotAt: 800,
    standing: (line) => line.staff && line.sub === STAFF_SCROLL,
  },
].map((way) => ({ ...way, script: way.script.map(([frame, verb, ...args]) => ({ frame, verb, args })) }));

const VIEWPORTS = [{ width: 390, height: 844 }, { width: 844, height: 390 }];

let server, browser;
before(async () => {
  server = await serveWeb();
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const control = (page, code) => page.locator(`#controls button[data-key="${code}"]`);

async function centre(page, code) {
  const box = await control(page, code).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// A finger down on a control until the returned function lifts it.
async function touchDown(page, code) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [await centre(page, code)] });
  return () => cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

// The script's lines by the controls, each in its frame after the offset:
// a press is a tap, which lasts no frame at all; a hold a finger held.
async function playByTouch(page, script, offset) {
  for (const line of script) {
    await runTo(page, offset + line.frame);
    if (line.verb === 'press') {
      const { x, y } = await centre(page, CONTROL[line.args[0]]);
      await page.touchscreen.tap(x, y);
      await runTo(page, offset + line.frame + 1);
    } else {
      const lift = await touchDown(page, CONTROL[line.args[0]]);
      await runTo(page, offset + line.frame + Number(line.args[1]));
      await lift();
    }
  }
}

// The RGBA of a band of the canvas' rows, from left to right.
const rows = (page, top, height, left = 0, right = 640) =>
  page.evaluate(([x, y, w, h]) => Array.from(document.getElementById('screen').getContext('2d').getImageData(x, y, w, h).data),
    [left, top, right - left, height]);
const allBlack = (rgba) => rgba.every((v, i) => i % 4 === 3 || v === 0);
const soundText = (page) =>
  page.evaluate(async () => new TextDecoder().decode((await window.potemaruFiles())['Sound.txt'] ?? new Uint8Array()));

function assertLayout(viewport, picture, controls, buttons) {
  const portrait = viewport.height > viewport.width;
  const within = (box, what) => {
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= viewport.width + 0.5 &&
      box.y + box.height <= viewport.height + 0.5, `${what} on the screen`);
    const apart = box.x >= picture.x + picture.width - 0.5 || box.y >= picture.y + picture.height - 0.5;
    assert.ok(apart, `${what} beside or below the picture, never on it`);
  };
  if (portrait) {
    assert.equal(Math.round(picture.width), viewport.width, 'upright: the picture as wide as the screen');
    assert.equal(Math.round(picture.y), 0, 'upright: the picture at the top');
    assert.ok(controls.y >= picture.y + picture.height - 0.5, 'upright: the controls below the picture');
  } else {
    assert.equal(Math.round(picture.height), viewport.height, 'on its side: the picture as high as the screen');
  }
  assert.ok(Math.abs(picture.width * 3 - picture.height * 4) < 4, `the picture 4:3, to the pixel: ${picture.width}x${picture.height}`);
  within(controls, 'the controls');
  for (const [code, box] of buttons) {
    within(box, code);
    assert.ok(box.width >= 44 && box.height >= 44, `${code} is a finger's size: ${box.width}x${box.height}`);
  }
}

for (const viewport of VIEWPORTS) {
  test(`a phone at ${viewport.width}x${viewport.height}: the layout, every control, the taps' wording`, async () => {
    const natives = WAYS.map((way) => {
      const run = runNative(formatScript([...way.script, { frame: way.shotAt, verb: 'shot', args: ['shot.png'] }]), {
        seed: SEED,
        args: ['--frames', String(way.shotAt)],
      });
      assert.equal(run.status, 0, run.stderr);
      assert.ok(way.standing(parseTrace(run.trace)[way.shotAt]), `natively ${way.name}`);
      return run.shots['shot.png'];
    });

    const context = await clockedContext(browser, SEED, { viewport, hasTouch: true, isMobile: true, locale: 'ja-JP' });
    const page = await context.newPage();
    const said = recordConsole(page);
    try {
      await said.watch((async () => {
        await page.goto(`${server.url}/index.html`);
        for (const [i, way] of WAYS.entries()) {
          const offset = (await startGame(page, { tap: true })) + 60;
          if (i === 0) {
            const buttons = [];
            for (const button of await page.locator('#controls button').all())
              buttons.push([await button.getAttribute('data-key'), await button.boundingBox()]);
            assertLayout(viewport, await page.locator('#screen').boundingBox(),
              await page.locator('#controls').boundingBox(), buttons);
          }
          await playByTouch(page, way.script, offset);
          const offered = page.waitForEvent('download', { timeout: 30_000 });
          await playByTouch(page, [{ frame: way.shotAt, verb: 'press', args: ['F5'] }], offset);
          await page.clock.resume();
          const download = await offered;
          assert.equal(pixelDifference(natives[i], fs.readFileSync(await download.path())), '', way.name);

          // The quit control held: the start page again.
          const lift = await touchDown(page, 'Escape');
          await page.locator('#play').waitFor({ state: 'visible', timeout: 30_000 });
          await lift();
        }

        // On the title screen: the help, the sound, and the wording.
        await page.reload();
        const offset = (await startGame(page, { tap: true })) + 60;
        await runTo(page, offset + 250);
        const hintTop = 480 - HINT_MARGIN - TEXT_SIZE - 2;
        const tapHint = await rows(page, hintTop, TEXT_SIZE);
        const tap = async (code) => {
          const { x, y } = await centre(page, code);
          await page.touchscreen.tap(x, y);
          await runTo(page, (await page.evaluate(() => window.potemaruFrames)) + 2);
        };
        await tap('F1');
        const helpTop = () => rows(page, HELP_TOP + 1, 2, HELP_LEFT, HELP_RIGHT);
        const helpPanel = () => rows(page, HELP_TOP, 480 - 2 * HELP_TOP, HELP_LEFT, HELP_RIGHT);
        assert.ok(allBlack(await helpTop()), 'the help panel shows');
        const tapHelp = await helpPanel();
        await tap('F1');
        assert.ok(!allBlack(await helpTop()), 'the help panel goes');
        for (const [code, expected] of [['KeyM', 'volume 100\nmute 1\n'], ['KeyM', 'volume 100\nmute 0\n'],
          ['Minus', 'volume 90\nmute 0\n'], ['Equal', 'volume 100\nmute 0\n']]) {
          await tap(code);
          assert.equal(await soundText(page), expected, `${code}: Sound.txt`);
        }
        assert.ok(await page.evaluate(() => potemaruTouchOnly()), 'no key yet: the prompts say tap');
        await page.keyboard.press('Shift');
        await runTo(page, (await page.evaluate(() => window.potemaruFrames)) + 2);
        assert.ok(!(await page.evaluate(() => potemaruTouchOnly())), 'a key pressed: the prompts name the keys');
        assert.notDeepEqual(await rows(page, hintTop, TEXT_SIZE), tapHint, 'the hint is another');
        await tap('F1');
        assert.notDeepEqual(await helpPanel(), tapHelp, 'the help names the keys');
        await tap('F1');
      })());
    } catch (error) {
      error.message += `\nthe page said:\n${said.text()}`;
      throw error;
    } finally {
      await context.close();
    }
  });
}
