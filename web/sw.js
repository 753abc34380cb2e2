// The player's offline copy. Installing it keeps the page, its scripts, the bundled tag
// reader, pbq-web with pbq_core.wasm and the demo album's list; every other same-origin
// file is kept as it is fetched. The network comes first (a changed page shows at once),
// the copy when the network fails. Ranged requests (the audio element's) pass by: the
// cache holds whole responses only.
const CACHE = 'pbq-web-player-1';
const SHELL = [
  './', 'index.html', 'player.js', 'local.js', 'media-session.js', 'style.css', 'manifest.webmanifest',
  'icons/icon-192.png', 'icons/icon-512.png', 'lib/tags-worker.js',
  'pbq-web/index.js', 'pbq-web/pbq_core.mjs', 'pbq-web/pbq_core.wasm', 'album/album.json',
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(SHELL)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) if (name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

async function networkFirst(event) {
  const { request } = event;
  const cache = await caches.open(CACHE);
  try {
    const response = await fetch(request);
    // Kept while the page already reads the response, not before.
    if (response.ok && response.status === 200) event.waitUntil(cache.put(request, response.clone()));
    return response;
  } catch (e) {
    const kept = await cache.match(request, { ignoreSearch: true });
    if (kept) return kept;
    if (request.mode === 'navigate') return (await cache.match('./')) ?? Response.error();
    throw e;
  }
}

self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET' || request.headers.has('range')) return;
  if (new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(networkFirst(event));
});
