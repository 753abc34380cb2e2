// The player as an app in headless Chromium: installable (no installability errors), open
// and resumed with the network gone (the server closed: anything not in the service
// worker's copy fails), the keyboard's shortcuts, and at 360 x 740 and 1280 x 800 every
// visible control at least 44 px each way with the now-playing area and the controls in
// view, no serious or critical WCAG 2 A/AA violation (axe-core) with the album or a folder
// loaded, and a screenshot at each size (build/web-player-phone.png, -desktop.png).
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { launch } from './chromium.mjs';
import { serve, playerRoutes } from '../serve.mjs';
import { makeTaggedFolder } from './tagged-folder.mjs';
import { openPage } from './player-page.mjs';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const PHONE = { width: 360, height: 740 };
const DESKTOP = { width: 1280, height: 800 };

const current = (page) => page.evaluate(() => {
  const s = window.pbqPlayer.queue.state();
  return { index: s.currentIndex, title: s.currentTrack?.title, repeat: s.repeatMode, shuffled: s.isShuffled };
});

test('installable, and opened and resumed with the network gone', async () => {
  let server = await serve(playerRoutes(REPO));
  const browser = await launch();
  try {
    const { page, errors } = await openPage(browser, server.url);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000 });
    const cdp = await page.createCDPSession();
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);

    // Leave a place: the second track, 1.5 s in.
    await page.click('#next');
    await page.waitForFunction(() => window.pbqPlayer.audio.readyState >= 1);
    await page.evaluate(() => new Promise((done) => {
      window.pbqPlayer.audio.addEventListener('seeked', done, { once: true });
      window.pbqPlayer.actions.seekTo(1.5);
    }));
    await page.evaluate(() => dispatchEvent(new Event('pagehide')));
    const before = await current(page);
    assert.equal(before.index, 1);

    await server.close();
    server = null;
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
    assert.deepEqual(await current(page), before);
    assert.equal(await page.evaluate(() => window.pbqPlayer.resumedAt), 1.5);
    assert.equal(await page.$eval('#now-title', (e) => e.textContent), before.title);
    // The album's audio was never copied (ranged requests pass by): a note, the place kept.
    await page.waitForFunction(() => document.querySelectorAll('#notes li').length > 0, { timeout: 10000 });
    assert.deepEqual(await current(page), before);
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await server?.close();
  }
});

test('the keyboard shortcuts do what the buttons do', async () => {
  const server = await serve(playerRoutes(REPO));
  const browser = await launch();
  try {
    const { page, errors } = await openPage(browser, server.url, DESKTOP);
    await page.keyboard.press('n');
    assert.equal((await current(page)).index, 1);
    await page.keyboard.press('N');
    assert.equal((await current(page)).index, 2);
    await page.keyboard.press('p');
    assert.equal((await current(page)).index, 1);
    await page.keyboard.press('r');
    assert.equal((await current(page)).repeat, 1);
    await page.keyboard.press('s');
    assert.equal((await current(page)).shuffled, true);
    await page.keyboard.press('s');
    await page.keyboard.press(' ');
    await page.waitForFunction(() => !window.pbqPlayer.audio.paused);
    await page.keyboard.press(' ');
    assert.equal(await page.evaluate(() => window.pbqPlayer.audio.paused), true);
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => window.pbqPlayer.audio.currentTime), 4); // the 4-second track's end
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.evaluate(() => window.pbqPlayer.audio.currentTime), 0);
    // In a field the keys are the field's: "n" in the rate list moves nothing.
    await page.focus('#rate');
    await page.keyboard.press('n');
    assert.equal((await current(page)).index, 1);
    // Focus is visible: a control reached by Tab has an outline.
    await page.keyboard.press('Tab');
    const outline = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
    assert.notEqual(outline, 'none');
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await server.close();
  }
});

/** The visible controls smaller than 44 px either way: a select or input in a label counts by its label. */
function smallControls(page) {
  return page.evaluate(() => {
    const small = [];
    for (const e of document.querySelectorAll('button, select, input, a[href], summary, [tabindex]')) {
      const box = e.getBoundingClientRect();
      if (box.width === 0 || box.height === 0 || getComputedStyle(e).visibility === 'hidden') continue;
      const label = e.closest('label');
      const sized = label && label.getBoundingClientRect().height >= box.height ? label.getBoundingClientRect() : box;
      if (sized.width < 44 || sized.height < 44) {
        small.push(`${e.id || e.className || e.tagName} ${e.textContent.trim().slice(0, 20)}: ${Math.round(sized.width)}x${Math.round(sized.height)}`);
      }
    }
    return small;
  });
}

async function axeViolations(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: AXE });
  const results = await page.evaluate(() => window.axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] } }));
  return results.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

test('phone and desktop: 44 px controls, now playing in view, no serious WCAG violation; screenshots', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pbq-app-'));
  const folder = path.join(dir, 'Tones');
  makeTaggedFolder(folder);
  const server = await serve(playerRoutes(REPO));
  const browser = await launch();
  try {
    for (const [name, size] of [['phone', PHONE], ['desktop', DESKTOP]]) {
      const { page, errors } = await openPage(browser, server.url, size);
      assert.deepEqual(await axeViolations(page), [], `${name}, the album`);
      if (name === 'phone') assert.deepEqual(await smallControls(page), [], `${name}, the album`);
      // The album's long titles are cut, never widen the page past the window.
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), `${name}: no sideways scrolling`);

      await (await page.$('#folder-input')).uploadFile(folder);
      await page.waitForSelector('body[data-reading="false"]', { timeout: 20000 });
      await page.evaluate(() => window.pbqPlayer.audio.pause());
      assert.deepEqual(await axeViolations(page), [], `${name}, a folder`);
      if (name === 'phone') assert.deepEqual(await smallControls(page), [], `${name}, a folder`);

      // Scrolled to the end, the now-playing area and the transport are still in view.
      await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
      const inView = await page.evaluate(() => ['now', 'controls'].map((id) => {
        const box = document.getElementById(id).getBoundingClientRect();
        return box.top >= 0 && box.bottom <= innerHeight;
      }));
      assert.deepEqual(inView, [true, true], `${name}: now playing and controls in view`);
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.screenshot({ path: path.join(REPO, 'build', `web-player-${name}.png`) });
      assert.deepEqual(errors, []);
      await page.close();
    }
  } finally {
    await browser.close();
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
