// The page's service worker: the page's own files (the page, its scripts, the program, its data file, the
// manifest and the icons) kept in a cache named by the build's version, so the page opens again without a
// network. tools/web_app_files.py puts the version and the file list in place of the placeholder below.
//
// A new version (a new sw.js, seen by the browser at a start or when the page asks) is fetched whole into a
// cache of its own while the running page goes on with the files it has; it then waits, and is taken only at
// the next start, when the page finds it waiting and asks it to take over before the program loads: never in
// the middle of a walk. Taking over removes the older versions' caches.
//
// The match content is not this worker's: the page's content glue caches it by digest, against the catalog
// the run opened, and reads the catalog network first.
"use strict";
const APP = /*PITCHWALK_APP*/null;
const PREFIX = "pitchwalk-app-";
const CACHE = PREFIX + APP.version;

self.addEventListener("install", (event) => {
  // Each file fresh from the server (revalidated), not an older copy of the HTTP cache.
  event.waitUntil(caches.open(CACHE).then((cache) =>
    cache.addAll(APP.files.map((name) => new Request(name, {cache: "no-cache"})))));
});

self.addEventListener("message", (event) => {
  if (event.data === "take") self.skipWaiting();
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith(PREFIX) && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  // The page answers at its folder and as index.html, with any query (the deep link).
  let name = url.pathname.slice(scope.pathname.length);
  if (name === "") name = "index.html";
  if (!APP.files.includes(name)) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(new URL(name, scope).href))
    .then((kept) => kept || fetch(request)));
});
