// A small folder of tagged tones for the page's tests, written as a listener's folder
// would hold them: tags in an ID3 chunk (with an embedded picture, the same in two files) or in a LIST/INFO
// chunk or none, a cover beside them, a file that only looks like audio, and one that
// is not audio at all. Names sort naturally ("2" before "10"), not as text.
import fs from 'node:fs';
import path from 'node:path';
import { rgbPng } from '../png.mjs';

const RATE = 8000;

/** A PNG of `size` x `size` pixels of one colour. */
export function solidPng(size, rgb) {
  return rgbPng(size, () => rgb);
}

const riffChunk = (id, data) => {
  const head = Buffer.alloc(8);
  head.write(id, 0, 'latin1');
  head.writeUInt32LE(data.length, 4);
  return Buffer.concat([head, data, Buffer.alloc(data.length % 2)]);
};

/** An ID3v2.3 tag: title, artist, album and a front-cover picture (PNG). */
function id3({ title, artist, album, picture }) {
  const frame = (id, data) => {
    const head = Buffer.alloc(10);
    head.write(id, 0, 'latin1');
    head.writeUInt32BE(data.length, 4);
    return Buffer.concat([head, data]);
  };
  const text = (id, value) => frame(id, Buffer.concat([Buffer.from([0]), Buffer.from(value, 'latin1')]));
  const frames = [text('TIT2', title), text('TPE1', artist), text('TALB', album)];
  if (picture) frames.push(frame('APIC', Buffer.concat([Buffer.from([0]), Buffer.from('image/png\0', 'latin1'), Buffer.from([3, 0]), picture])));
  const body = Buffer.concat(frames);
  const head = Buffer.from([0x49, 0x44, 0x33, 3, 0, 0, 0, 0, 0, 0]);
  for (let i = 0; i < 4; i++) head[6 + i] = (body.length >> (7 * (3 - i))) & 0x7f; // a syncsafe size
  return Buffer.concat([head, body]);
}

/** A LIST/INFO chunk: INAM (title), IART (artist), IPRD (album). */
export function listInfo({ title, artist, album }) {
  const sub = (id, value) => riffChunk(id, Buffer.from(`${value}\0`, 'latin1'));
  return riffChunk('LIST', Buffer.concat([Buffer.from('INFO'), sub('INAM', title), sub('IART', artist), sub('IPRD', album)]));
}

/** A WAV tone (8 kHz, 8-bit mono) with the given extra chunks after its data. */
export function toneWav(hz, seconds, extra = []) {
  const count = Math.round(RATE * seconds);
  const fmt = Buffer.alloc(16);
  fmt.writeUInt16LE(1, 0);
  fmt.writeUInt16LE(1, 2);
  fmt.writeUInt32LE(RATE, 4);
  fmt.writeUInt32LE(RATE, 8);
  fmt.writeUInt16LE(1, 12);
  fmt.writeUInt16LE(8, 14);
  const data = Buffer.alloc(count);
  for (let i = 0; i < count; i++) data[i] = Math.round(128 + 50 * Math.sin((2 * Math.PI * hz * i) / RATE));
  const body = Buffer.concat([Buffer.from('WAVE'), riffChunk('fmt ', fmt), riffChunk('data', data), ...extra]);
  return riffChunk('RIFF', body);
}

export const RED = [200, 30, 30];
export const BLUE = [30, 60, 200];

/** What the page should make of the folder: the queue in natural order, with each entry's artwork colour. */
export const EXPECTED = [
  { streamURL: '01 Dawn.wav', title: 'Dawn', artist: 'Tone Quartet', album: 'Tones', art: RED },
  { streamURL: '02 Dusk.wav', title: 'Dusk', artist: 'Tone Quartet', album: 'Tones', art: RED },
  { streamURL: '2 Harbour.wav', title: 'Harbour', artist: 'Tone Quartet', album: 'Tones', art: BLUE },
  { streamURL: '3 broken.wav', title: '3 broken', artist: '', album: '', art: BLUE },
  { streamURL: '10 untagged.wav', title: '10 untagged', artist: '', album: '', art: BLUE },
];

export function makeTaggedFolder(dir) {
  fs.mkdirSync(dir, { recursive: true });
  const put = (name, bytes) => fs.writeFileSync(path.join(dir, name), bytes);
  put('01 Dawn.wav', toneWav(440, 1.5, [riffChunk('id3 ', id3({ title: 'Dawn', artist: 'Tone Quartet', album: 'Tones', picture: solidPng(8, RED) }))]));
  // The same picture again, as the tracks of an album embed it.
  put('02 Dusk.wav', toneWav(493.88, 1.5, [riffChunk('id3 ', id3({ title: 'Dusk', artist: 'Tone Quartet', album: 'Tones', picture: solidPng(8, RED) }))]));
  put('2 Harbour.wav', toneWav(523.25, 1.5, [listInfo({ title: 'Harbour', artist: 'Tone Quartet', album: 'Tones' })]));
  put('3 broken.wav', Buffer.from('RIFF but not really a WAV file, and no audio in it at all'));
  put('10 untagged.wav', toneWav(659.25, 1.5));
  put('cover.png', solidPng(4, BLUE));
  put('notes.txt', 'not audio\n');
}
