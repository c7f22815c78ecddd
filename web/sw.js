// Keeps the game playable offline: the first visit caches every file of this build; later
// visits are served from the cache. Each build has its own cache name (the build script puts a
// hash of the files in it), so a new build installs beside the old one and removes it once active.
"use strict";
const BUILD = "@BUILD@";
const CACHE = "verdalith-" + BUILD;
const FILES = @FILES@;

self.addEventListener("install", event => {
  event.waitUntil(caches.open(CACHE).then(cache => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", event => {
  event.waitUntil(
    caches.keys()
      .then(names => Promise.all(names.filter(n => n.startsWith("verdalith-") && n !== CACHE)
                                      .map(n => caches.delete(n))))
      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", event => {
  const url = new URL(event.request.url);
  if (event.request.method !== "GET" || url.origin !== location.origin) return;
  // The page is looked up without its query (?autopilot&seed=3 is the same page).
  event.respondWith(
    caches.open(CACHE).then(cache =>
      cache.match(event.request, { ignoreSearch: url.pathname.endsWith("/") || url.pathname.endsWith(".html") })
        .then(hit => hit || fetch(event.request))));
});
