// The web build behind nginx with docs/nginx.conf: its compressed copies,
// types and cache headers, the page's word where the game cannot run, a
// first visit without a failed request, in the player's language, with the sound on its worklet, a reload that plays
// once the server is gone, and an update that takes over only in a new page.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { ROOT, WEB, builtName, launchChromium, recordConsole } from './support.js';

// Debian's nginx and its brotli module (scripts/install-deps, the web set).
const NGINX = process.env.POTEMARU_NGINX ?? '/usr/sbin/nginx';
const BROTLI_MODULE = '/usr/lib/nginx/modules/ngx_http_brotli_static_module.so';
const IMMUTABLE = 'public, max-age=31536000, immutable';
const WAIT_MS = 30_000;

async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// nginx on 127.0.0.1 at a free port serving root with the documented server
// block, in a folder of its own; stop() ends it.
async function startNginx(root) {
  const prefix = fs.mkdtempSync(path.join(os.tmpdir(), 'potemaru-nginx-'));
  const port = await freePort();
  const server = fs.readFileSync(path.join(ROOT, 'docs/nginx.conf'), 'utf8')
    .replace(/^\s*listen .*;$/m, `    listen 127.0.0.1:${port};`)
    .replace(/^\s*root .*;$/m, `    root ${fs.realpathSync(root)};`);
  const temp = ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi']
    .map((name) => `${name}_temp_path ${prefix}/${name};`).join('\n');
  fs.writeFileSync(path.join(prefix, 'nginx.conf'), `daemon off;
master_process off;
pid ${prefix}/nginx.pid;
error_log ${prefix}/error.log;
load_module ${BROTLI_MODULE};
events { worker_connections 64; }
http {
access_log off;
${temp}
${server}
}
`);
  const child = spawn(NGINX, ['-p', prefix, '-c', path.join(prefix, 'nginx.conf'), '-e', `${prefix}/error.log`],
                      { stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (data) => { stderr += data; });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const url = `http://127.0.0.1:${port}`;
  for (const deadline = Date.now() + WAIT_MS; ;) {
    if (child.exitCode !== null) throw new Error(`nginx stopped: ${stderr}`);
    if (await get(url + '/', {}).then(() => true, () => false)) break;
    if (Date.now() > deadline) throw new Error('nginx did not answer');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return {
    url,
    stop: async () => {
      if (child.exitCode === null) child.kill('SIGTERM');
      await exited;
      fs.rmSync(prefix, { recursive: true, force: true });
    },
  };
}

// {status, headers, body} of a GET with the headers given, the body as sent.
function get(url, headers) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

const built = (name) => fs.readFileSync(path.join(WEB, name));
const hashed = builtName;

let nginx, browser;
before(async () => {
  nginx = await startNginx(WEB);
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  await nginx?.stop();
});

test('nginx sends the compressed copies, the types and the cache headers', async () => {
  const wasm = hashed('potemaru.wasm');
  const cases = [
    { path: wasm, accept: 'br', encoding: 'br', body: `${wasm}.br`, type: 'application/wasm', cache: IMMUTABLE },
    { path: wasm, accept: 'gzip', encoding: 'gzip', body: `${wasm}.gz`, type: 'application/wasm', cache: IMMUTABLE },
    { path: wasm, accept: '', encoding: undefined, body: wasm, type: 'application/wasm', cache: IMMUTABLE },
    { path: hashed('glyphs.sheet'), accept: 'gzip, br', encoding: 'br', body: `${hashed('glyphs.sheet')}.br`,
      type: 'application/octet-stream', cache: IMMUTABLE },
    { path: hashed('manifest-en.webmanifest'), accept: 'gzip', encoding: 'gzip',
      body: `${hashed('manifest-en.webmanifest')}.gz`, type: 'application/manifest+json', cache: IMMUTABLE },
    { path: hashed('media/bgm/qelau03.mp3'), accept: 'gzip, br', encoding: undefined,
      body: hashed('media/bgm/qelau03.mp3'), type: 'audio/mpeg', cache: IMMUTABLE },
    { path: 'index.html', accept: 'gzip', encoding: 'gzip', body: 'index.html.gz', type: 'text/html', cache: 'no-cache' },
    { path: '', accept: '', encoding: undefined, body: 'index.html', type: 'text/html', cache: 'no-cache' },
    { path: 'sw.js', accept: 'br', encoding: 'br', body: 'sw.js.br', type: 'application/javascript', cache: 'no-cache' },
  ];
  for (const c of cases) {
    const what = `/${c.path} with Accept-Encoding "${c.accept}"`;
    const response = await get(`${nginx.url}/${c.path}`, c.accept ? { 'Accept-Encoding': c.accept } : {});
    assert.equal(response.status, 200, what);
    assert.equal(response.headers['content-encoding'], c.encoding, what);
    assert.equal(response.headers['content-type'].split(';')[0], c.type, what);
    assert.equal(response.headers['cache-control'], c.cache, what);
    assert.ok(response.body.equals(built(c.body)), `${what}: the bytes of ${c.body}`);
  }
  assert.equal((await get(`${nginx.url}/potemaru.wasm`, {})).status, 404, 'no file under its unhashed name');
});

test('a Japanese browser without WebAssembly, or without JavaScript, is told why the game cannot start', async () => {
  const cases = [
    { what: 'no WebAssembly', options: { locale: 'ja-JP' }, init: () => { delete window.WebAssembly; },
      says: 'WebAssembly に対応していない' },
    { what: 'no JavaScript', options: { locale: 'ja-JP', javaScriptEnabled: false }, says: 'JavaScript を有効に' },
  ];
  for (const c of cases) {
    const context = await browser.newContext(c.options);
    try {
      if (c.init) await context.addInitScript(c.init);
      const page = await context.newPage();
      await page.goto(`${nginx.url}/index.html`, { waitUntil: 'load' });
      assert.match(await page.locator('#start').innerText(), new RegExp(c.says), c.what);
      assert.equal(await page.locator('h1').textContent(), 'ぽてまるぺあ', c.what);
      if (c.init) {
        const started = await page.evaluate(() => document.querySelectorAll('script[src*="potemaru."]').length);
        assert.equal(started, 0, `${c.what}: the game's script is not run`);
      }
    } finally {
      await context.close();
    }
  }
});

// It stops the shared server: the other tests on it come before it.
test('the page in English asks for nothing missing, plays its sound on a worklet, and plays again offline', async () => {
  const context = await browser.newContext({ locale: 'en-US' });
  const page = await context.newPage();
  const said = recordConsole(page);
  const failed = [];
  page.on('response', (response) => { if (response.status() >= 400) failed.push(`${response.status()} ${response.url()}`); });
  page.on('requestfailed', (request) => failed.push(`failed ${request.url()}`));
  const play = async () => {
    await page.locator('#play').click({ timeout: WAIT_MS });
    await page.waitForFunction(() => window.potemaruFrames >= 1, null, { timeout: WAIT_MS });
    // Every media file of the build, from wherever the page takes them.
    await page.evaluate(() => potemaruMedia.all());
    const missing = await page.evaluate(() =>
      potemaruMediaNames().filter((name) => !Module.FS.analyzePath('/potemaru/' + name).exists));
    assert.deepEqual(missing, [], 'every media file is in the game\'s folder');
  };
  try {
    await said.watch((async () => {
      await page.goto(`${nginx.url}/index.html`);
      assert.equal(await page.locator('h1').textContent(), 'Potemaru Pair');
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
      await play();
      assert.deepEqual(failed, [], 'no request of the first visit fails');
      await page.waitForFunction(() => Module.potemaruAudioNode !== undefined, null, { timeout: WAIT_MS });
      assert.equal(await page.evaluate(() => Module.potemaruAudio.state), 'running');
      // The service worker holds this version, and only it.
      await page.evaluate(() => navigator.serviceWorker.ready);
      const caches = await page.evaluate(() => caches.keys());
      assert.deepEqual(caches, [`potemaru-${await page.evaluate(() => potemaruVersion)}`]);

      await nginx.stop();
      failed.length = 0;
      await page.reload();
      await play();
      assert.equal(await page.locator('h1').textContent(), 'Potemaru Pair');
      assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null), 'the worker serves the page');
    })());
  } catch (error) {
    error.message += `\nthe page said:\n${said.text()}`;
    throw error;
  } finally {
    await context.close();
  }
});

test('an update fills its own cache while the old version serves, and takes over in the next page', async () => {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'potemaru-update-'));
  let server, context;
  try {
    fs.cpSync(WEB, copy, { recursive: true });
    server = await startNginx(copy);
    context = await browser.newContext({ locale: 'ja-JP' });
    const version = async (page) => page.evaluate(() => potemaruVersion);
    const cacheNames = async (page) => (await page.evaluate(() => caches.keys())).sort();
    let page = await context.newPage();
    await page.goto(`${server.url}/index.html`);
    await page.locator('#play').click({ timeout: WAIT_MS });
    await page.waitForFunction(() => window.potemaruFrames >= 1, null, { timeout: WAIT_MS });
    await page.evaluate(() => navigator.serviceWorker.ready);
    const old = await version(page);

    // The next version: the pages and the worker name another; their
    // compressed copies would name the old one.
    const next = 'f'.repeat(old.length) === old ? '0'.repeat(old.length) : 'f'.repeat(old.length);
    for (const name of ['index.html', 'replay.html', 'sw.js']) {
      const file = path.join(copy, name);
      fs.writeFileSync(file, fs.readFileSync(file, 'utf8').replaceAll(old, next));
      for (const ext of ['gz', 'br']) fs.rmSync(`${file}.${ext}`, { force: true });
    }
    await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      await registration.update();
    });
    await page.waitForFunction(async () => (await navigator.serviceWorker.getRegistration()).waiting !== null,
                               null, { timeout: WAIT_MS, polling: 100 });
    assert.deepEqual(await cacheNames(page), [`potemaru-${next}`, `potemaru-${old}`].sort(), 'both versions cached');
    await page.reload();
    assert.equal(await version(page), old, 'a reload stays on the version of the open page');

    // The new worker takes over once the browser sees no page of the old
    // one open, which it does in its own time after the page closes: a
    // visit too soon is still the old version's, and is closed again.
    for (let visit = 1; ; ++visit) {
      await page.close();
      await new Promise((resolve) => setTimeout(resolve, 250));
      page = await context.newPage();
      await page.goto(`${server.url}/index.html`);
      const now = await version(page);
      if (now === next) break;
      assert.equal(now, old, 'a page of one version or the other');
      assert.ok(visit < 20, 'the new version takes over within 20 visits');
    }
    await page.waitForFunction(async (name) => (await caches.keys()).join() === name, `potemaru-${next}`,
                               { timeout: WAIT_MS, polling: 100 });
    await page.locator('#play').click({ timeout: WAIT_MS });
    await page.waitForFunction(() => window.potemaruFrames >= 1, null, { timeout: WAIT_MS });
  } finally {
    await context?.close();
    await server?.stop();
    fs.rmSync(copy, { recursive: true, force: true });
  }
});
