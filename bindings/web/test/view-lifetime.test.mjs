// A view owns its document: freed exactly once, when its queue retires it (the next
// view() or close()) or when the view is collected, whichever comes first, in whatever
// order views, retirement, close() and collection come; a view still held reads its
// own state even after its queue was collected. The module's frees are counted
// (counted-core.mjs): a second free or a free of a document still in use is a fault.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import { REPO } from './common.mjs';
import { ledger, packageWithCountedCore } from './counted-core.mjs';

// otherAlbum: documents of the album's size, where a freed document's memory goes next.
const { album, otherAlbum, collectGarbage } =
  createRequire(import.meta.url)(path.join(REPO, 'bindings', 'light-read-checks.cjs'));
const pbq = await packageWithCountedCore();

// The fixture: a queue (null once dropped) and the views it gave, each with the state
// it was taken at, its document, and whether the queue retired it.
function fixture() {
  const queue = new pbq.Queue();
  const handle = ledger.lastHandle;
  queue.setTracks(album.tracks, album.start);
  return { queue, handle, views: [], open: true, collectable: new WeakRef(queue) };
}

function assertRetired(taken) {
  assert.equal(ledger.live(taken.doc), false, 'a retired view\'s document is freed at once');
  taken.retired = true;
  if (taken.view !== null) assert.throws(() => taken.view.entry(0), /stale/);
}

const steps = {
  view(f) {
    if (f.views.length > 0) f.queue.next();
    const state = f.queue.state();
    const view = f.queue.view();
    const before = f.views.at(-1);
    f.views.push({ view, state, doc: ledger.given, retired: false });
    if (before) assertRetired(before);
  },
  close(f) {
    f.queue.close();
    f.open = false;
    assert.equal(ledger.handles.has(f.handle), false);
    if (f.views.length > 0) assertRetired(f.views.at(-1));
  },
  'drop the queue'(f) {
    f.queue = null;
  },
  'drop the views'(f) {
    for (const taken of f.views) taken.view = null;
  },
  async collect(f) {
    await collectGarbage();
    if (f.queue === null) assert.equal(f.collectable.deref(), undefined, 'the queue dropped was collected');
  },
  // Every view still held reads its own state, after another queue's documents were
  // written; a retired one throws.
  read(f) {
    const other = new pbq.Queue();
    try {
      other.setTracks(otherAlbum, album.start);
      other.stateJson();
      other.view();
      for (const { view, state, doc, retired } of f.views) {
        if (view === null) continue;
        if (retired) {
          assert.throws(() => view.entries(0, 1), /stale/);
          continue;
        }
        assert.equal(ledger.live(doc), true, 'a view held keeps its document');
        const { queue, ...members } = state;
        assert.deepEqual({ ...view }, members);
        assert.deepEqual(view.entries(0, queue.length), queue);
      }
    } finally {
      other.close();
    }
  },
};

const orders = [
  ['the queue collected first, the view read after', ['view', 'drop the queue', 'collect', 'read', 'drop the views', 'collect']],
  ['a view retired by a newer one, then the queue collected', ['view', 'view', 'drop the queue', 'collect', 'read']],
  ['the view dropped while its queue lives, then retired by it', ['view', 'drop the views', 'collect', 'view', 'read', 'close']],
  ['closed, then the view and the queue collected', ['view', 'close', 'read', 'drop the views', 'collect']],
  ['the queue and its views dropped together', ['view', 'view', 'drop the views', 'drop the queue', 'collect']],
  ['closed with no view, then views refused', ['close']],
];

for (const [name, order] of orders) {
  // A timeout, so that a collection that never comes fails rather than hangs.
  test(`a view's document is freed once: ${name}`, { timeout: 20000 }, async () => {
    const faults = ledger.faults.length;
    const f = fixture();
    for (const step of order) await steps[step](f);
    if (!f.open && f.queue !== null) assert.throws(() => f.queue.view(), /queue is closed/);
    // Whatever is left dropped and collected: every document and the handle freed, once.
    const docs = f.views.map((taken) => taken.doc);
    const { handle } = f;
    f.queue = null;
    f.views = [];
    await collectGarbage();
    for (const doc of docs) assert.equal(ledger.live(doc), false, `document ${doc} freed`);
    assert.equal(ledger.handles.has(handle), false, 'the handle destroyed');
    assert.deepEqual(ledger.faults.slice(faults), []);
  });
}
