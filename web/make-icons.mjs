// The player's icons (web/icons/icon-192.png and icon-512.png): a play triangle and two
// queue lines on the theme's blue, full bleed so that they also serve as maskable icons
// (the drawing keeps inside the middle 60%). Written once and committed.
//   node web/make-icons.mjs
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

const BACK = [0x1f, 0x3f, 0x8f];
const FORE = [0xff, 0xff, 0xff];

function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

/** Is the point (x, y), in units of the icon's side, on the drawing? */
function inside(x, y) {
  // The triangle, pointing right, in the left part of the safe zone.
  const tx = 0.26, ty = 0.3, th = 0.4, tw = 0.3;
  if (x >= tx && x <= tx + tw && Math.abs(y - (ty + th / 2)) <= (th / 2) * (1 - (x - tx) / tw)) return true;
  // Two lines to its right: the queue.
  for (const ly of [0.38, 0.52]) if (x >= 0.62 && x <= 0.74 && y >= ly && y <= ly + 0.07) return true;
  return false;
}

function png(size) {
  const SS = 4; // samples a pixel each way, for smooth edges
  const rows = Buffer.alloc(size * (1 + size * 3));
  for (let y = 0; y < size; y++) {
    rows[y * (1 + size * 3)] = 0; // no filter
    for (let x = 0; x < size; x++) {
      let hits = 0;
      for (let sy = 0; sy < SS; sy++) for (let sx = 0; sx < SS; sx++) if (inside((x + (sx + 0.5) / SS) / size, (y + (sy + 0.5) / SS) / size)) hits++;
      const a = hits / (SS * SS);
      for (let c = 0; c < 3; c++) rows[y * (1 + size * 3) + 1 + x * 3 + c] = Math.round(BACK[c] * (1 - a) + FORE[c] * a);
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bits a channel
  header[9] = 2; // RGB
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

const dir = path.join(path.dirname(fileURLToPath(import.meta.url)), 'icons');
fs.mkdirSync(dir, { recursive: true });
for (const size of [192, 512]) fs.writeFileSync(path.join(dir, `icon-${size}.png`), png(size));
