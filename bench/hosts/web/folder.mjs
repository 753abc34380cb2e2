// The player page reading a folder of COUNT tagged files (tiny WAVs with a LIST/INFO
// chunk) given through its folder input, in headless Chromium: the time from the folder
// being given to the last tag read, the first `playing` event, and the intervals between
// animation frames meanwhile (the reading is off the page's thread, so frames keep
// coming). Prints `web N name: value` lines.
//   node bench/hosts/web/folder.mjs 10000
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch } from '../../../web/test/chromium.mjs';
import { serve, playerRoutes } from '../../../web/serve.mjs';
import { toneWav, listInfo } from '../../../web/test/tagged-folder.mjs';

const REPO = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..', '..');

for (const n of process.argv.slice(2).map(Number)) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pbq-bench-folder-'));
  const server = await serve(playerRoutes(REPO));
  const browser = await launch();
  try {
    const digits = String(n).length;
    for (let i = 1; i <= n; i++) {
      const tags = listInfo({ title: `Tone ${i}`, artist: 'Bench Ensemble', album: `${n} tones` });
      fs.writeFileSync(path.join(dir, `${String(i).padStart(digits, '0')}.wav`), toneWav(440 + (i % 12) * 20, 0.05, [tags]));
    }
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url);
    await page.waitForSelector('body[data-ready="true"]', { timeout: 60000 });
    await page.evaluate(() => {
      const audio = window.pbqPlayer.audio;
      audio.muted = true;
      const b = (window.bench = { frames: [], start: 0, firstPlaying: 0, end: 0, longTasks: [] });
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) if (b.start && e.startTime >= b.start && !b.end) b.longTasks.push(Math.round(e.duration));
      }).observe({ type: 'longtask' });
      document.getElementById('folder-input').addEventListener('change', () => {
        b.start = performance.now();
        const frame = (t) => {
          b.frames.push(t);
          if (b.end === 0) requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      }, { capture: true });
      audio.addEventListener('playing', () => { if (b.start && !b.firstPlaying) b.firstPlaying = performance.now(); });
      new MutationObserver(() => {
        if (document.body.dataset.reading === 'false' && b.start && !b.end) b.end = performance.now();
      }).observe(document.body, { attributes: true, attributeFilter: ['data-reading'] });
    });
    // The page's frames with nothing to do, for comparison: what this machine gives.
    const idle = await page.evaluate(() => new Promise((done) => {
      const frames = [];
      const frame = (t) => {
        frames.push(t);
        if (frames.length < 120) requestAnimationFrame(frame);
        else done(frames.slice(1).map((x, i) => x - frames[i]).sort((x, y) => x - y));
      };
      requestAnimationFrame(frame);
    }));
    // Chromium builds the folder's file list before the input's change event: that time
    // is the browser's, and the measurement starts at the event.
    await (await page.$('#folder-input')).uploadFile(dir);
    await page.waitForFunction(() => window.bench.end > 0, { timeout: 600000, polling: 500 });
    const b = await page.evaluate(() => window.bench);
    // The whole state, not a view: a view would retire the page's own.
    const queued = await page.evaluate(() => window.pbqPlayer.queue.state().queueCount);
    const gaps = b.frames.slice(1).map((t, i) => t - b.frames[i]).sort((x, y) => x - y);
    const at = (q) => gaps[Math.min(gaps.length - 1, Math.floor(q * gaps.length))];
    console.log(`web ${n} folder_read_ms: ${(b.end - b.start).toFixed(0)}`);
    console.log(`web ${n} folder_first_playing_ms: ${b.firstPlaying ? (b.firstPlaying - b.start).toFixed(0) : -1}`);
    console.log(`web ${n} idle_frame_p99_ms: ${idle[Math.floor(0.99 * idle.length)].toFixed(1)}`);
    console.log(`web ${n} folder_frames: ${b.frames.length}`);
    console.log(`web ${n} folder_frame_median_ms: ${at(0.5).toFixed(1)}`);
    console.log(`web ${n} folder_frame_p99_ms: ${at(0.99).toFixed(1)}`);
    console.log(`web ${n} folder_frame_max_ms: ${gaps[gaps.length - 1].toFixed(1)}`);
    console.log(`web ${n} folder_queued: ${queued}`);
    console.log(`web ${n} folder_long_tasks: ${b.longTasks.length}`);
    console.log(`web ${n} folder_longest_task_ms: ${Math.max(0, ...b.longTasks)}`);
    if (errors.length) throw new Error(`page errors: ${errors.join('; ')}`);
  } finally {
    await browser.close();
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}
