// Reads the tags of the files the page sends, one at a time and in the order sent, off the
// page's thread: { id, file } in, { id, tags } or { id, error } out. A picture's bytes are
// transferred, not copied. Tags are untrusted text: the page shows them as text only.
import { parseBlob, parseBuffer } from 'music-metadata';

/** Files up to this size are read in one go: each of a blob's small reads is a trip to the browser. */
const WHOLE_READ = 1 << 20;

const text = (value) => (typeof value === 'string' ? value.trim() : '');

async function tagsOf(file) {
  const options = { duration: false, skipPostHeaders: true };
  const { common, format } = file.size <= WHOLE_READ
    ? await parseBuffer(new Uint8Array(await file.arrayBuffer()), { mimeType: file.type, size: file.size, path: file.name }, options)
    : await parseBlob(file, options);
  const picture = common.picture?.[0];
  return {
    title: text(common.title),
    artist: text(common.artist) || text(common.albumartist),
    album: text(common.album),
    duration: Number.isFinite(format.duration) && format.duration > 0 ? format.duration : 0,
    // A copy, so that only the picture's bytes are transferred, not the buffer it may share.
    picture: picture ? { type: text(picture.format) || 'image/jpeg', data: picture.data.slice() } : null,
  };
}

// One file at a time: the page's order is the queue's order.
let chain = Promise.resolve();
self.onmessage = ({ data: { id, file } }) => {
  chain = chain.then(async () => {
    try {
      const tags = await tagsOf(file);
      const transfer = tags.picture ? [tags.picture.data.buffer] : [];
      self.postMessage({ id, tags }, transfer);
    } catch (e) {
      self.postMessage({ id, error: String(e?.message || e) });
    }
  });
};
