// The last step of scripts/prepare-web, on the folder it filled: every file
// but the pages and the service worker is renamed after its content
// (name.HASH.ext), so that a browser may keep it for good and an update never
// mixes an old file with a new one; the pages get the table of those names
// in place of their <script src="assets.js">, and their own links renamed;
// the manifests (one a language) and the service worker, which keeps the
// whole of one version for play offline, are written; and beside each file
// stand its gzip and brotli copies where they are smaller, for a server to
// send as they are (docs/web.md).
//
// The table lists the media in the order src/media/files.h names them,
// which is about the order the game first wants them in (the logo's and the
// title's first); the page fetches those the game has not asked for yet in
// that order.
//
// usage: node finish-web.mjs FOLDER
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const out = process.argv[2];
if (!out || process.argv.length !== 3) {
  console.error('usage: node finish-web.mjs FOLDER');
  process.exit(2);
}

// Served under their own names, never kept for long: they name the rest.
const PAGE = /\.html$/;
const WORKER = 'sw.js';
const TABLE_TAG = '<script src="assets.js"></script>';
// The manifests' texts by language; the page links the one of its language.
const MANIFESTS = {
  ja: { name: 'ぽてまるぺあ', description: '二人で遊べる神経衰弱' },
  en: { name: 'Potemaru Pair', description: 'A memory card game for one or two players' },
};
const ICON_SIZES = [192, 512];

function files(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    return entry.isDirectory() ? files(full) : [path.relative(out, full).split(path.sep).join('/')];
  });
}

// "media/image/logo.png" and the rest, in the order of src/media/files.h.
const MEDIA_ORDER = [...fs.readFileSync(
  path.join(path.dirname(fileURLToPath(import.meta.url)), '../src/media/files.h'), 'utf8')
  .matchAll(/MEDIA_FILE\(\w+, "([^"]+)", "([^"]+)"\)/g)].map(([, folder, file]) => `media/${folder}/${file}`);
const rank = (name) => (MEDIA_ORDER.includes(name) ? MEDIA_ORDER.indexOf(name) : MEDIA_ORDER.length);

const hash = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// {name: hashed name} of the files renamed so far.
const assets = {};

function rename(name) {
  const full = path.join(out, name);
  const bytes = fs.readFileSync(full);
  const ext = path.posix.extname(name);
  const hashed = `${name.slice(0, name.length - ext.length)}.${hash(bytes).slice(0, 12)}${ext}`;
  fs.renameSync(full, path.join(out, hashed));
  assets[name] = hashed;
}

const pages = [];
for (const name of files(out).sort((a, b) => rank(a) - rank(b))) {
  if (PAGE.test(name)) pages.push(name);
  else if (name !== WORKER) rename(name);
}

// The manifests name the icons by their new names, and are renamed in turn.
for (const [lang, texts] of Object.entries(MANIFESTS)) {
  const name = `manifest-${lang}.webmanifest`;
  const manifest = {
    lang,
    name: texts.name,
    short_name: texts.name,
    description: texts.description,
    start_url: './index.html',
    scope: './',
    display: 'standalone',
    orientation: 'landscape',
    background_color: '#000000',
    theme_color: '#000000',
    icons: ICON_SIZES.map((size) => ({ src: assets[`icon-${size}.png`], sizes: `${size}x${size}`, type: 'image/png' })),
  };
  fs.writeFileSync(path.join(out, name), JSON.stringify(manifest, null, 2) + '\n');
  rename(name);
}

// The version is the content of the whole: the table and the pages.
const sources = Object.fromEntries(pages.map((name) => [name, fs.readFileSync(path.join(out, name), 'utf8')]));
const version = hash(JSON.stringify([assets, sources])).slice(0, 12);
const table = `<script>const potemaruAssets = ${JSON.stringify(assets)};\nconst potemaruVersion = "${version}";</script>`;
for (const [name, text] of Object.entries(sources)) {
  if (!text.includes(TABLE_TAG)) throw new Error(`${name} has no ${TABLE_TAG}`);
  const linked = text.replace(/(src|href)="([^"]+)"/g, (whole, attribute, link) =>
    link in assets ? `${attribute}="${assets[link]}"` : whole);
  fs.writeFileSync(path.join(out, name), linked.replace(TABLE_TAG, table));
}

// The service worker keeps every file of this version, the pages included.
const worker = fs.readFileSync(path.join(out, WORKER), 'utf8')
  .replace('"@VERSION@"', JSON.stringify(version))
  .replace('["@FILES@"]', JSON.stringify([...pages, ...Object.values(assets)].sort()));
fs.writeFileSync(path.join(out, WORKER), worker);

for (const name of files(out)) {
  const bytes = fs.readFileSync(path.join(out, name));
  const copies = {
    gz: zlib.gzipSync(bytes, { level: 9 }),
    br: zlib.brotliCompressSync(bytes, {
      params: {
        [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
        [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
      },
    }),
  };
  // A copy that saves less than this is not worth the server's look.
  for (const [ext, copy] of Object.entries(copies))
    if (copy.length < bytes.length * 0.95) fs.writeFileSync(path.join(out, `${name}.${ext}`), copy);
}
