// The listener's own music in headless Chromium: a folder of tagged tones given through
// the folder input and through a drop, read in the page's worker; the queue, the current
// track, its artwork and the Media Session as the tags say; the Media Session's actions
// doing what the buttons do; a file that cannot be played skipped with a note.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from './chromium.mjs';
import { openPage } from './player-page.mjs';
import { serve, playerRoutes } from '../serve.mjs';
import { makeTaggedFolder, EXPECTED } from './tagged-folder.mjs';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

// The listener plays the second entry, pauses 0.75 s into it and leaves; the page comes back.
async function leaveAtSecondEntry(page) {
  await page.click('#queue li[data-index="1"] .entry');
  await page.waitForFunction(() => window.pbqPlayer.audio.readyState >= 1);
  await page.evaluate(() => new Promise((done) => {
    window.pbqPlayer.audio.addEventListener('seeked', done, { once: true });
    window.pbqPlayer.actions.pause();
    window.pbqPlayer.actions.seekTo(0.75);
  }));
  await page.evaluate(() => dispatchEvent(new Event('pagehide')));
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
}

/** The queue, the current entry and what the page and the Media Session show for it. */
function nowShown(page) {
  return page.evaluate(async () => {
    const state = window.pbqPlayer.queue.state();
    const img = document.getElementById('now-art');
    await img.decode().catch(() => {});
    const canvas = new OffscreenCanvas(1, 1);
    const g = canvas.getContext('2d');
    g.drawImage(img, 0, 0, 1, 1);
    const m = navigator.mediaSession.metadata;
    return {
      queue: state.queue.map((t) => ({ streamURL: t.streamURL, title: t.title, artist: t.artist })),
      currentIndex: state.currentIndex,
      title: document.getElementById('now-title').textContent,
      artist: document.getElementById('now-artist').textContent,
      album: document.getElementById('now-album').textContent,
      art: [...g.getImageData(0, 0, 1, 1).data.slice(0, 3)],
      artSrc: img.src,
      audioSrc: window.pbqPlayer.audio.src,
      session: m && { title: m.title, artist: m.artist, album: m.album, artwork: m.artwork.map((a) => a.src) },
      notes: [...document.querySelectorAll('#notes li')].map((li) => li.textContent),
    };
  });
}

const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 8);

/** The page's current entry against EXPECTED[index]: text, artwork, Media Session. */
async function checkCurrent(page, index, where) {
  const shown = await nowShown(page);
  const want = EXPECTED[index];
  assert.equal(shown.currentIndex, index, `${where}: current`);
  assert.equal(shown.title, want.title, `${where}: title`);
  assert.equal(shown.artist, want.artist, `${where}: artist`);
  assert.equal(shown.album, want.album, `${where}: album`);
  assert.ok(near(shown.art, want.art), `${where}: artwork colour ${shown.art}`);
  assert.ok(shown.audioSrc.startsWith('blob:'), `${where}: audio ${shown.audioSrc}`);
  assert.deepEqual(shown.session, { title: want.title, artist: want.artist, album: want.album, artwork: [shown.artSrc] }, `${where}: Media Session`);
  return shown;
}

/** Waits for the folder to be read in full. */
async function readInFull(page) {
  await page.waitForSelector('body[data-reading="false"]', { timeout: 20000 });
}

async function checkFolderRead(page, where) {
  await readInFull(page);
  const shown = await checkCurrent(page, 0, where);
  // Natural order; each entry's address its path in the folder, never a blob: URL.
  assert.deepEqual(shown.queue, EXPECTED.map(({ streamURL, title, artist }) => ({ streamURL, title, artist })), `${where}: queue`);
  assert.ok(shown.notes.some((n) => n.includes('notes.txt') && n.includes('not audio')), `${where}: notes ${shown.notes}`);
  // The first track plays as soon as it is read.
  await page.waitForFunction(() => !window.pbqPlayer.audio.paused && window.pbqPlayer.audio.currentTime > 0, { timeout: 10000 });
}

test('own music: a folder through the input and a drop; tags, artwork, Media Session, skipping', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pbq-music-'));
  const folder = path.join(dir, 'Tones');
  makeTaggedFolder(folder);
  const server = await serve({ ...playerRoutes(REPO), '/fixture/': folder });
  const browser = await launch();
  try {
    await t.test('through the folder input', async () => {
      const { page, errors } = await openPage(browser, server.url);
      const input = await page.$('#folder-input');
      await input.uploadFile(folder);
      await checkFolderRead(page, 'folder input');
      assert.equal(await page.$eval('#album-name', (e) => e.textContent), 'Tones');
      // One picture in two files: one object URL.
      assert.equal(await page.evaluate(() => new Set(['01 Dawn.wav', '02 Dusk.wav'].map((p) => window.pbqPlayer.source.extras.get(p).art)).size), 1);

      // Next and previous, by the buttons: the page and the Media Session follow.
      await page.click('#next');
      await checkCurrent(page, 1, 'next');
      await page.click('#previous');
      await checkCurrent(page, 0, 'previous');
      // A jump to the track with no picture of its own: the folder's cover.
      await page.click('#queue li[data-index="2"] .entry');
      await checkCurrent(page, 2, 'jump');
      await page.click('#queue li[data-index="0"] .entry');

      // The Media Session's actions do what the buttons do.
      const call = (name, details = {}) => page.evaluate((n, d) => window.sessionHandlers[n]({ action: n, ...d }), name, details);
      assert.deepEqual(Object.keys(await page.evaluate(() => window.sessionHandlers)).sort(),
        ['nexttrack', 'pause', 'play', 'previoustrack', 'seekbackward', 'seekforward', 'seekto']);
      await call('nexttrack');
      await checkCurrent(page, 1, 'nexttrack');
      await call('previoustrack');
      await checkCurrent(page, 0, 'previoustrack');
      await call('pause');
      assert.equal(await page.evaluate(() => window.pbqPlayer.audio.paused), true);
      assert.equal(await page.evaluate(() => navigator.mediaSession.playbackState), 'paused');
      await call('seekto', { seekTime: 1.0 });
      assert.equal(await page.evaluate(() => window.pbqPlayer.audio.currentTime), 1.0);
      await call('seekbackward', { seekOffset: 0.5 });
      assert.equal(await page.evaluate(() => window.pbqPlayer.audio.currentTime), 0.5);
      await call('seekforward', { seekOffset: 0.25 });
      assert.equal(await page.evaluate(() => window.pbqPlayer.audio.currentTime), 0.75);
      // The position state follows the seek and the rate.
      await page.select('#rate', '1.5');
      await page.waitForFunction(() => window.positionState?.playbackRate === 1.5);
      assert.deepEqual(await page.evaluate(() => window.positionState), { duration: 1.5, playbackRate: 1.5, position: 0.75 });
      await call('play');
      await page.waitForFunction(() => !window.pbqPlayer.audio.paused);
      assert.equal(await page.evaluate(() => navigator.mediaSession.playbackState), 'playing');

      // The file that only looks like audio is skipped with a note; the next one plays.
      await page.click('#queue li[data-index="3"] .entry');
      await page.waitForFunction(() => window.pbqPlayer.queue.state().currentIndex === 4, { timeout: 10000 });
      await page.waitForFunction(() => !window.pbqPlayer.audio.paused && window.pbqPlayer.audio.currentTime > 0, { timeout: 10000 });
      await checkCurrent(page, 4, 'after the skip');
      const { notes } = await nowShown(page);
      assert.ok(notes.includes('cannot play #4 3 broken; skipping'), notes.join(' | '));
      assert.deepEqual(errors, []);
      await page.close();
    });

    await t.test('the same folder opened again: the saved place taken up', async () => {
      // A profile of its own: the place saved by the test before is not this one's.
      const context = await browser.createBrowserContext();
      const { page, errors } = await openPage(context, server.url);
      await (await page.$('#folder-input')).uploadFile(folder);
      await checkFolderRead(page, 'first opening');
      await leaveAtSecondEntry(page);
      // The album plays after a reload (a folder from an input cannot be reopened) ...
      assert.equal(await page.evaluate(() => window.pbqPlayer.source.kind), 'album');
      // ... and the folder given again resumes at its saved place, paused, with every track.
      await (await page.$('#folder-input')).uploadFile(folder);
      await page.waitForSelector('body[data-reading="false"]', { timeout: 20000 });
      await page.waitForFunction(() => Math.abs(window.pbqPlayer.audio.currentTime - 0.75) < 0.05, { timeout: 10000 });
      const shown = await checkCurrent(page, 1, 'resumed');
      assert.equal(shown.queue.length, EXPECTED.length);
      assert.equal(await page.evaluate(() => window.pbqPlayer.audio.paused), true);
      assert.deepEqual(errors, []);
      await context.close();
    });

    await t.test('through a drop of loose files made by a script', async () => {
      const { page, errors } = await openPage(browser, server.url);
      // A drop as a script makes it: plain files, no folder entries; the files are fetched
      // from the test's server and dropped in an order of their own, which the page sorts.
      await page.evaluate(async (names) => {
        const transfer = new DataTransfer();
        for (const name of names) {
          const blob = await (await fetch(`/fixture/${encodeURIComponent(name)}`)).blob();
          transfer.items.add(new File([blob], name, { type: name.endsWith('.wav') ? 'audio/wav' : '' }));
        }
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }, ['notes.txt', '10 untagged.wav', 'cover.png', '2 Harbour.wav', '3 broken.wav', '02 Dusk.wav', '01 Dawn.wav']);
      await checkFolderRead(page, 'drop');
      assert.deepEqual(errors, []);
      await page.close();
    });

    await t.test('through a drop of the folder, as the browser makes one', async () => {
      // A profile of its own: a place saved in "Tones" by the tests before would be taken up.
      const context = await browser.createBrowserContext();
      const { page, errors } = await openPage(context, server.url);
      const cdp = await page.createCDPSession();
      const data = { items: [], files: [folder], dragOperationsMask: 1 };
      for (const type of ['dragEnter', 'dragOver', 'drop']) await cdp.send('Input.dispatchDragEvent', { type, x: 200, y: 300, data });
      await checkFolderRead(page, 'folder drop');
      assert.equal(await page.$eval('#album-name', (e) => e.textContent), 'Tones');
      assert.deepEqual(errors, []);
      await context.close();
    });

    await t.test('a folder from the picker: kept, and reopened after a reload at its saved place', async () => {
      // The picker needs a person; here it gives a folder of the origin's private file
      // system, a directory handle like any other whose permission is granted without a prompt.
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.evaluateOnNewDocument(() => {
        window.showDirectoryPicker = async () => (await navigator.storage.getDirectory()).getDirectoryHandle('Tones');
        // The browser as the test's sessionStorage says: a grant it still holds, or one it
        // asks for again (as after a restart), answered by the listener.
        FileSystemHandle.prototype.queryPermission = async () => sessionStorage.getItem('held') ?? 'prompt';
        FileSystemHandle.prototype.requestPermission = async () => sessionStorage.getItem('answer') ?? 'granted';
      });
      const { errors } = await openPage(page, server.url);
      await page.evaluate(async (names) => {
        const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('Tones', { create: true });
        for (const name of names) {
          const writable = await (await folder.getFileHandle(name, { create: true })).createWritable();
          await writable.write(await (await fetch(`/fixture/${encodeURIComponent(name)}`)).blob());
          await writable.close();
        }
      }, fs.readdirSync(folder));
      await page.click('#open-folder');
      await checkFolderRead(page, 'picker');
      await leaveAtSecondEntry(page);
      await page.waitForSelector('#reopen:not([hidden])');
      assert.equal(await page.$eval('#reopen', (b) => b.textContent), 'Reopen Tones');
      await page.click('#reopen');
      await page.waitForSelector('body[data-reading="false"]', { timeout: 20000 });
      await page.waitForFunction(() => Math.abs(window.pbqPlayer.audio.currentTime - 0.75) < 0.05, { timeout: 10000 });
      await checkCurrent(page, 1, 'reopened');
      assert.equal(await page.$eval('#reopen', (b) => b.hidden), true);

      // Refused: the button goes, a note says what to do, the album plays meanwhile.
      await page.evaluate(() => sessionStorage.setItem('answer', 'denied'));
      await page.reload();
      await page.waitForSelector('#reopen:not([hidden])');
      await page.click('#reopen');
      await page.waitForSelector('#reopen[hidden]');
      assert.match(await page.$eval('#notes', (n) => n.textContent), /Tones was not allowed: give it again with Open a folder/);

      // A grant the browser still holds: the folder reopens at its place without a click.
      await page.evaluate(() => sessionStorage.setItem('held', 'granted'));
      await page.reload();
      await page.waitForSelector('body[data-reading="false"]', { timeout: 20000 });
      await page.waitForFunction(() => Math.abs(window.pbqPlayer.audio.currentTime - 0.75) < 0.05, { timeout: 10000 });
      await checkCurrent(page, 1, 'reopened without a click');
      assert.equal(await page.$eval('#reopen', (b) => b.hidden), true);
      assert.deepEqual(errors, []);
      await context.close();
    });

    await t.test('the end of what is read so far waits for the next file read', async () => {
      // The tag reader's answers after the first are held back until the test lets them go;
      // a profile of its own, with no place saved in the folder.
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.evaluateOnNewDocument(() => {
        window.heldTags = [];
        window.holdTags = true;
        const Real = window.Worker;
        window.Worker = class extends Real {
          set onmessage(handler) {
            super.onmessage = (event) => {
              if (window.holdTags && event.data.id > 0) window.heldTags.push(() => handler(event));
              else handler(event);
            };
          }
        };
      });
      const { errors } = await openPage(page, server.url);
      await (await page.$('#folder-input')).uploadFile(folder);
      // The first track plays to its end; with nothing after it yet, the player waits.
      await page.waitForFunction(() => window.pbqPlayer.audio.ended, { timeout: 15000 });
      assert.equal(await page.evaluate(() => window.pbqPlayer.queue.state().queueCount), 1);
      await page.evaluate(() => {
        window.holdTags = false;
        for (const release of window.heldTags) release();
      });
      // The next file read plays on.
      await page.waitForFunction(() => window.pbqPlayer.queue.state().currentIndex === 1 && !window.pbqPlayer.audio.paused, { timeout: 10000 });
      await checkCurrent(page, 1, 'after the wait');
      assert.deepEqual(errors, []);
      await context.close();
    });

    await t.test('a long run of files that cannot be played stops where it began', async () => {
      // 150 files that only look like audio: without the rule the player would skip to the end.
      const broken = path.join(dir, 'Broken');
      fs.mkdirSync(broken);
      for (let i = 1; i <= 150; i++) fs.writeFileSync(path.join(broken, `${String(i).padStart(3, '0')}.wav`), 'RIFF, and nothing else');
      const { page, errors } = await openPage(browser, server.url);
      await (await page.$('#folder-input')).uploadFile(broken);
      await page.waitForFunction(() => [...document.querySelectorAll('#notes li')].some((li) => /^stopped|nothing after it/.test(li.textContent)), { timeout: 60000 });
      const notes = await page.$$eval('#notes li', (items) => items.map((li) => li.textContent));
      const stop = notes.find((n) => n.startsWith('stopped')).match(/^stopped: (\d+) entries could not be played in a row; play tries again from #1$/);
      assert.ok(stop && Number(stop[1]) <= 100 && Number(stop[1]) > 1, notes.at(-1));
      assert.ok(!notes.some((n) => n.includes('nothing after it')), notes.at(-1));
      assert.equal(await page.evaluate(() => window.pbqPlayer.queue.state().currentIndex), 0);
      assert.equal(await page.evaluate(() => window.pbqPlayer.audio.paused), true);
      assert.deepEqual(errors, []);
      await page.close();
    });
  } finally {
    await browser.close();
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
