// The listener's own music: the files of a folder (a picker, a file input or a drop), in
// natural name order, as { path, file } with `path` relative to the folder chosen, and the
// folder's handle kept in IndexedDB where the browser has the File System Access API.

const AUDIO_TYPES = {
  mp3: 'audio/mpeg', m4a: 'audio/mp4', m4b: 'audio/mp4', aac: 'audio/aac', mp4: 'audio/mp4',
  ogg: 'audio/ogg', oga: 'audio/ogg', opus: 'audio/ogg; codecs=opus', flac: 'audio/flac',
  wav: 'audio/wav', wave: 'audio/wav', webm: 'audio/webm', weba: 'audio/webm', aif: 'audio/aiff',
  aiff: 'audio/aiff', wma: 'audio/x-ms-wma', ape: 'audio/ape', wv: 'audio/wavpack', mka: 'audio/x-matroska',
  mpc: 'audio/musepack', dsf: 'audio/dsf', alac: 'audio/mp4', caf: 'audio/x-caf',
};
/** The pictures beside the files that stand for their folder's artwork, best first. */
const COVER_NAMES = ['cover.jpg', 'cover.jpeg', 'cover.png', 'folder.jpg', 'folder.jpeg', 'folder.png'];

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });
/** Natural name order: "2 b.mp3" before "10 a.mp3", folder by folder. */
export const naturalOrder = (a, b) => collator.compare(a.path, b.path);

const extension = (path) => {
  const dot = path.lastIndexOf('.');
  return dot > path.lastIndexOf('/') ? path.slice(dot + 1).toLowerCase() : '';
};
export const folderOf = (path) => path.slice(0, path.lastIndexOf('/') + 1);
export const baseName = (path) => path.slice(path.lastIndexOf('/') + 1);
/** The file name without its extension: the title of a file without tags. */
export const titleFromPath = (path) => {
  const name = baseName(path);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
};

/**
 * Sorts `files` ({ path, file }) into the audio the browser can play, the covers by
 * folder and the rest: { audio, covers: Map(folder → File), skipped: [{ path, why }] }.
 * `canPlay(type)` is the audio element's canPlayType.
 */
export function sortFiles(files, canPlay) {
  const audio = [];
  const covers = new Map();
  const skipped = [];
  for (const f of [...files].sort(naturalOrder)) {
    const name = baseName(f.path).toLowerCase();
    const ext = extension(f.path);
    const type = AUDIO_TYPES[ext] || (f.file.type.startsWith('audio/') ? f.file.type : '');
    if (COVER_NAMES.includes(name)) {
      const folder = folderOf(f.path);
      const held = covers.get(folder);
      if (!held || COVER_NAMES.indexOf(name) < COVER_NAMES.indexOf(held.name.toLowerCase())) covers.set(folder, f.file);
    } else if (name.startsWith('.')) {
      // Hidden files (.DS_Store, ._x.mp3 beside x.mp3) are no one's music.
    } else if (type === '') {
      skipped.push({ path: f.path, why: 'not audio' });
    } else if (canPlay(type) === '') {
      skipped.push({ path: f.path, why: 'a type this browser cannot play' });
    } else {
      audio.push(f);
    }
  }
  return { audio, covers, skipped };
}

/** The files of a file input: paths relative to the folder chosen (its first component dropped). */
export function filesOfInput(input) {
  const files = [...input.files].map((file) => ({ path: file.webkitRelativePath || file.name, file }));
  const first = files[0]?.path.split('/')[0];
  const inOneFolder = files.length > 0 && files.every((f) => f.path.includes('/') && f.path.split('/')[0] === first);
  if (inOneFolder) for (const f of files) f.path = f.path.slice(first.length + 1);
  return { name: inOneFolder ? first : '', files };
}

/** Every file under a FileSystemDirectoryHandle, with its path below it. */
export async function filesOfHandle(handle, prefix = '', out = []) {
  for await (const entry of handle.values()) {
    if (entry.kind === 'file') out.push({ path: prefix + entry.name, file: await entry.getFile() });
    else await filesOfHandle(entry, `${prefix}${entry.name}/`, out);
  }
  return out;
}

function readAllEntries(reader) {
  return new Promise((resolve, reject) => {
    const all = [];
    const more = () => reader.readEntries((batch) => {
      if (batch.length === 0) resolve(all);
      else {
        all.push(...batch);
        more();
      }
    }, reject);
    more();
  });
}

async function filesOfEntry(entry, prefix, out) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    out.push({ path: prefix + entry.name, file });
  } else if (entry.isDirectory) {
    for (const child of await readAllEntries(entry.createReader())) await filesOfEntry(child, `${prefix}${entry.name}/`, out);
  }
}

/**
 * The files of a drop: one folder dropped gives the files under it, paths relative to it;
 * anything else, the files and folders dropped side by side. Where a drop has no entries
 * (an older browser, or a drop made by a script), its plain files.
 */
export async function filesOfDrop(dataTransfer) {
  const entries = [...(dataTransfer.items || [])].map((item) => item.webkitGetAsEntry?.()).filter(Boolean);
  if (entries.length === 0) return { name: '', files: [...dataTransfer.files].map((file) => ({ path: file.name, file })) };
  if (entries.length === 1 && entries[0].isDirectory) {
    const out = [];
    for (const child of await readAllEntries(entries[0].createReader())) await filesOfEntry(child, '', out);
    return { name: entries[0].name, files: out };
  }
  const out = [];
  for (const entry of entries) await filesOfEntry(entry, '', out);
  return { name: '', files: out };
}

// ---- The folder's handle, kept for the next visit ----------------------------------

const DB_NAME = 'pbq-web-player';
const STORE = 'folders';

function database() {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open(DB_NAME, 1);
    open.onupgradeneeded = () => open.result.createObjectStore(STORE);
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error);
  });
}

async function request(mode, fn) {
  const db = await database();
  try {
    return await new Promise((resolve, reject) => {
      const r = fn(db.transaction(STORE, mode).objectStore(STORE));
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
  } finally {
    db.close();
  }
}

export const keepFolder = (handle) => request('readwrite', (s) => (handle ? s.put(handle, 'last') : s.delete('last')));
export const keptFolder = () => request('readonly', (s) => s.get('last')).catch(() => undefined);
