// The package's module with its documents and handles counted, for the lifetime tests:
// the package is loaded again from a folder where this file stands in for pbq_core.mjs
// (packageWithCountedCore). Every pbq_free must free a document the library gave and
// nothing freed since, every pbq_destroy a live handle: anything else is a fault.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { PACKAGE } from './common.mjs';

const { default: createPbqCore } = await import(pathToFileURL(path.join(PACKAGE, 'pbq_core.mjs')).href);

// Documents are counted by the order they were given in, since a freed document's
// memory is soon another's.
export const ledger = {
  documents: new Map(),   // pointer -> number, for the documents not freed yet
  given: 0,               // documents given so far; the last one's number
  handles: new Set(),
  lastHandle: 0,
  faults: [],
  /** Whether document number `n` is still unfreed. */
  live(n) {
    return [...this.documents.values()].includes(n);
  },
};

// The module's exports bind themselves on their first call, writing over the property:
// the counted function stays in place and calls the one the module wrote.
function count(core, name, after) {
  let real = core[name];
  const counted = (...args) => after(real(...args), ...args);
  Object.defineProperty(core, name, { get: () => counted, set: (f) => { real = f; }, enumerable: true });
}

function createCountedCore(...args) {
  return createPbqCore(...args).then((core) => {
    const given = (doc) => {
      if (doc !== 0) ledger.documents.set(doc, ++ledger.given);
      return doc;
    };
    count(core, '_pbq_state_json', given);
    count(core, '_pbq_export_resume_json', given);
    count(core, '_pbq_free', (r, doc) => {
      if (doc !== 0 && !ledger.documents.delete(doc)) ledger.faults.push(`pbq_free(${doc}): not a live document`);
      return r;
    });
    count(core, '_pbq_create', (h) => {
      if (h !== 0) ledger.handles.add(h);
      ledger.lastHandle = h;
      return h;
    });
    count(core, '_pbq_destroy', (r, h) => {
      if (!ledger.handles.delete(h)) ledger.faults.push(`pbq_destroy(${h}): not a live handle`);
      return r;
    });
    return core;
  });
}
export default createCountedCore;

/** The package's index.js over the counted module, from a folder of its own. */
export async function packageWithCountedCore() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pbq-web-counted-'));
  try {
    fs.copyFileSync(path.join(PACKAGE, 'index.js'), path.join(dir, 'index.js'));
    fs.writeFileSync(path.join(dir, 'pbq_core.mjs'), `export { default } from ${JSON.stringify(import.meta.url)};\n`);
    return (await import(pathToFileURL(path.join(dir, 'index.js')).href)).default;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}
