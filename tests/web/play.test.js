// The game page played as a player plays it: a whole game by the keys, a
// screenshot with F5 (stored and downloaded), a reload, a whole game by
// clicks on the scaled canvas, another screenshot, another reload. The
// stored files survive each reload, and each screenshot holds the results
// the native runner shows after the same moves. Held Escape goes back to
// the start page.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, test } from 'node:test';

import {
  clockedContext, formatScript, launchChromium, pagePoint, parseScript, parseTrace, pixelDifference, readSource,
  recordConsole, runNative, runTo, serveWeb, sourceConstant, startGame,
} from './support.js';

// A whole game for two by the keys, with the seed it was written for.
const SEED = 7;
const GAME = parseScript(readSource('tests/app/keys-only/whole-game.txt'));

const TITLE_MENU = sourceConstant('src/scenes/opening/title.h', 'TITLE_MENU');
const MENU_Y = sourceConstant('src/scenes/opening/title.h', 'MENU_Y');
const MENU_ROW_HEIGHT = sourceConstant('src/scenes/opening/title.h', 'MENU_ROW_HEIGHT');
const PLAY_CARDS = sourceConstant('src/scenes/game/play.h', 'PLAY_CARDS');
const CELL_WIDTH = sourceConstant('src/scenes/game/cards.cpp', 'CELL_WIDTH');
const CELL_HEIGHT = sourceConstant('src/scenes/game/cards.cpp', 'CELL_HEIGHT');
const BOARD_TOP = sourceConstant('src/scenes/game/cards.cpp', 'BOARD_TOP');
const RESULT_WAIT_ENTER = sourceConstant('src/scenes/closing/result.h', 'RESULT_WAIT_ENTER');
const SLOT_DEFAULT_WEIGHTS = sourceConstant('src/scenes/game/slot.cpp', 'SLOT_DEFAULT_WEIGHTS');
// Where a click is only Enter: above the board, off the menu's rows.
const OFF_BOARD = ['320', '40'];

const KEYS = { RETURN: 'Enter', UP: 'ArrowUp', DOWN: 'ArrowDown', LEFT: 'ArrowLeft', RIGHT: 'ArrowRight', F5: 'F5' };

// The first frame of the trace standing at the results, waiting for Enter.
function resultsFrame(trace) {
  return trace.findIndex((line) => line?.result && line.sub === RESULT_WAIT_ENTER);
}

// The same game by clicks: every Enter becomes a click where it does the
// same, as the trace of the keys' game shows the frame before it; the cursor
// keys go, the click choosing the entry or card they led to.
function clicksFor(keys, trace) {
  const clicks = [];
  for (const line of keys) {
    if (line.verb !== 'press' || line.args[0] !== 'RETURN') continue;
    const before = trace[line.frame - 1];
    let at = OFF_BOARD;
    if (before.title && before.sub === TITLE_MENU)
      at = [320, MENU_Y[before.title.cursor] + MENU_ROW_HEIGHT / 2];
    else if (before.game && before.sub === PLAY_CARDS && before.game.flip < 2)
      at = [CELL_WIDTH * before.game.cursor[0] + CELL_WIDTH / 2, BOARD_TOP + CELL_HEIGHT * before.game.cursor[1] + CELL_HEIGHT / 2];
    clicks.push({ frame: line.frame, verb: 'click', args: at.map(String) });
  }
  return clicks;
}

// Plays the script natively up to the results, which stand from then on:
// the frames from its last line to the results, and the results' picture.
function nativeResults(script) {
  const last = script.at(-1).frame;
  const shotAt = last + 400;
  const run = runNative(formatScript([...script, { frame: shotAt, verb: 'shot', args: ['results.png'] }]), {
    seed: SEED,
    args: ['--frames', String(shotAt)],
  });
  assert.equal(run.status, 0, run.stderr);
  const trace = parseTrace(run.trace);
  const results = resultsFrame(trace);
  assert.ok(results > last, 'the native game reaches the results after its last move');
  assert.ok(trace[shotAt].result && trace[shotAt].sub === RESULT_WAIT_ENTER, 'the results still stand');
  return { trace, wait: results - last, picture: run.shots['results.png'], scores: trace[shotAt].scores };
}

// ---- the page -------------------------------------------------------------------

// Plays the script's presses and clicks, each in its frame after the
// offset; the frame of the last.
async function playLive(page, script, offset) {
  for (const line of script) {
    await runTo(page, offset + line.frame);
    if (line.verb === 'press') await page.keyboard.down(KEYS[line.args[0]]);
    else await page.mouse.move(...(await pagePoint(page, Number(line.args[0]), Number(line.args[1]))));
    if (line.verb === 'click') await page.mouse.down();
    await runTo(page, offset + line.frame + 1);
    if (line.verb === 'press') await page.keyboard.up(KEYS[line.args[0]]);
    else await page.mouse.up();
  }
  return offset + script.at(-1).frame;
}

const storedFiles = (page) =>
  page.evaluate(async () => {
    const files = await window.potemaruFiles();
    return Object.fromEntries(Object.entries(files).map(([name, bytes]) => [name, Array.from(bytes)]));
  });

function screenshotsOf(files) {
  const shots = {};
  for (const [name, bytes] of Object.entries(files)) {
    const number = name.match(/(?:^|\/)(\d+)\.png$/);
    if (number) shots[number[1]] = Buffer.from(bytes);
  }
  return shots;
}

// The game, then F5 once the results stand: the picture is offered as a
// download N.png holding the results, and stored. Every move comes a
// second later than in the script, so that the title waits for Enter
// however the logo's jingle falls on the frames of this clock.
async function playToResults(page, script, native, screenshot) {
  const offset = (await startGame(page)) + 60;
  const last = await playLive(page, script, offset);
  const offered = page.waitForEvent('download', { timeout: 30_000 });
  await playLive(page, [{ frame: last - offset + native.wait + 30, verb: 'press', args: ['F5'] }], offset);
  await page.clock.resume();
  const download = await offered;
  assert.equal(download.suggestedFilename(), `${screenshot}.png`, 'the download offered');
  assert.equal(pixelDifference(native.picture, fs.readFileSync(await download.path())), '', 'the download');
  await page.waitForFunction(
    async (png) => Object.keys(await window.potemaruFiles()).some((name) => name === png || name.endsWith(`/${png}`)),
    `${screenshot}.png`,
    { polling: 250, timeout: 30_000 },
  );
}

// After a reload, before any game: the counter, the slot's weights and the
// screenshots as they were stored.
async function expectStored(page, expectedShots) {
  await page.reload();
  await page.waitForFunction(() => typeof window.potemaruFiles === 'function');
  const files = await storedFiles(page);
  const count = Object.keys(expectedShots).length;
  assert.deepEqual(files['data.dat'], [count + 1, 0, 0, 0], 'data.dat: the next screenshot number');
  const weights = Buffer.from(files['Slot.txt'] ?? []).toString('latin1').trim().split(/\s+/).map(Number);
  assert.deepEqual(weights, SLOT_DEFAULT_WEIGHTS, 'Slot.txt: created with the defaults');
  const shots = screenshotsOf(files);
  assert.deepEqual(Object.keys(shots).sort(), Object.keys(expectedShots).sort(), 'the screenshots kept');
  for (const [number, picture] of Object.entries(expectedShots))
    assert.equal(pixelDifference(picture, shots[number]), '', `screenshot ${number}.png against the native results`);
}

// A page that is not 4:3, so that the canvas is scaled with bars; a Japanese
// browser, as the native runs are in a Japanese locale; its clock the test's.
const seededContext = () => clockedContext(browser, SEED, { viewport: { width: 1000, height: 600 }, locale: 'ja-JP' });

// The game page in a seeded context, played by body; what the page said is
// told with any failure.
async function onGamePage(body) {
  const context = await seededContext();
  const page = await context.newPage();
  const said = recordConsole(page);
  try {
    await said.watch((async () => {
      await page.goto(`${server.url}/index.html`);
      await body(page);
    })());
  } catch (error) {
    error.message += `\nthe page said:\n${said.text()}`;
    throw error;
  } finally {
    await context.close();
  }
}

let server, browser;
before(async () => {
  server = await serveWeb();
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

test('a whole game by keys, another by clicks: the results, the screenshots and the files survive reloads', async () => {
  // The keys up to the results; the last Enter, which leaves them, stays out.
  const results = resultsFrame(parseTrace(runNative(formatScript(GAME), { seed: SEED }).trace));
  const keys = GAME.filter((line) => line.frame < results);
  const byKeys = nativeResults(keys);
  const clicks = clicksFor(keys, byKeys.trace);
  const byClicks = nativeResults(clicks);
  assert.deepEqual(byClicks.scores, byKeys.scores, 'the clicks play the same game natively');

  await onGamePage(async (page) => {
    await playToResults(page, keys, byKeys, 1);
    await expectStored(page, { 1: byKeys.picture });
    await playToResults(page, clicks, byClicks, 2);
    await expectStored(page, { 1: byKeys.picture, 2: byClicks.picture });

    // Escape held for half a second quits to the start page. The clock
    // runs on its own here: the game ends within the hold, so there is no
    // frame after it to wait for.
    await startGame(page);
    assert.ok(await page.locator('#play').isHidden(), 'the start page hides in the game');
    await page.keyboard.down('Escape');
    await page.clock.resume();
    await page.locator('#play').waitFor({ state: 'visible', timeout: 30_000 });
    await page.keyboard.up('Escape');
  });
});

test('alone against the computer: Down and Right in the menu, then the computer plays its turns as natively', async () => {
  // Enter at the title, "2 players" with the second seat the computer's,
  // Enter; then the person's Enter every 12 frames, which the computer's
  // turns must pass over.
  const script = [
    { frame: 300, verb: 'press', args: ['RETURN'] },
    { frame: 310, verb: 'press', args: ['DOWN'] },
    { frame: 320, verb: 'press', args: ['RIGHT'] },
    { frame: 330, verb: 'press', args: ['RETURN'] },
  ];
  for (let frame = 500; frame <= 2000; frame += 12) script.push({ frame, verb: 'press', args: ['RETURN'] });
  const shotAt = 2300;
  const run = runNative(formatScript([...script, { frame: shotAt, verb: 'shot', args: ['game.png'] }]), {
    seed: SEED,
    args: ['--frames', String(shotAt)],
  });
  assert.equal(run.status, 0, run.stderr);
  const players = new Set(parseTrace(run.trace).filter((line) => line?.game).map((line) => line.game.player));
  assert.deepEqual([...players].sort(), [1, 2], 'both seats had turns natively');

  await onGamePage(async (page) => {
    const offset = (await startGame(page)) + 60;
    await playLive(page, script, offset);
    const seats = Buffer.from((await storedFiles(page))['Seats.txt'] ?? []).toString('latin1');
    assert.match(seats, /^entry 2 PC$/m, 'Seats.txt gives the second seat to the computer');
    const offered = page.waitForEvent('download', { timeout: 30_000 });
    await playLive(page, [{ frame: shotAt, verb: 'press', args: ['F5'] }], offset);
    await page.clock.resume();
    const download = await offered;
    assert.equal(pixelDifference(run.shots['game.png'], fs.readFileSync(await download.path())), '', 'the game');
  });
});
