// The service worker: keeps every file of one version of the game in a cache
// of that version's name, so that the game plays offline after one visit.
// scripts/finish-web.mjs writes the version and the list of files.
//
// A new version is fetched whole into its own cache while the old one
// serves; it takes over only when no page of the old one is open, and then
// drops the old caches. A page so always runs on the files of one version.
const VERSION = "@VERSION@";
const FILES = ["@FILES@"];
const CACHE = "potemaru-" + VERSION;
const PREFIX = "potemaru-";

self.addEventListener("install", (event) => {
  // Fetched anew (not from the browser's HTTP cache) for the pages, whose
  // names stay; the others' names change with their content.
  event.waitUntil(caches.open(CACHE).then((cache) =>
    cache.addAll(FILES.map((name) => new Request(name, {cache: /\.html$/.test(name) ? "no-cache" : "default"})))));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys().then((names) =>
    Promise.all(names.filter((name) => name.startsWith(PREFIX) && name !== CACHE).map((name) => caches.delete(name)))));
});

// This version's files from its cache; the folder itself is its index.html;
// anything else from the network.
self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  const url = new URL(event.request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const name = url.pathname.slice(scope.pathname.length) || "index.html";
  if (!FILES.includes(name)) return;
  event.respondWith(caches.open(CACHE).then((cache) => cache.match(name)).then((found) => found || fetch(event.request)));
});
