// The player's icons (web/icons/icon-192.png and icon-512.png): a play triangle and two
// queue lines on the theme's blue, full bleed so that they also serve as maskable icons
// (the drawing keeps inside the middle 60%). Written once and committed.
//   node web/make-icons.mjs
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { rgbPng } from './png.mjs';

const BACK = [0x1f, 0x3f, 0x8f];
const FORE = [0xff, 0xff, 0xff];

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
  return rgbPng(size, (x, y) => {
    let hits = 0;
    for (let sy = 0; sy < SS; sy++) for (let sx = 0; sx < SS; sx++) if (inside((x + (sx + 0.5) / SS) / size, (y + (sy + 0.5) / SS) / size)) hits++;
    const a = hits / (SS * SS);
    return BACK.map((back, c) => Math.round(back * (1 - a) + FORE[c] * a));
  });
}

const dir = path.join(path.dirname(fileURLToPath(import.meta.url)), 'icons');
fs.mkdirSync(dir, { recursive: true });
for (const size of [192, 512]) fs.writeFileSync(path.join(dir, `icon-${size}.png`), png(size));
