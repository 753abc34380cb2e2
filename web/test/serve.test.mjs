// The page's server: a path that is not a path (a double slash, a broken escape) or that
// leads out of its folder is refused, and the server goes on serving.
import test from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from '../serve.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));

/** The status of a GET of `target` as sent, byte for byte (fetch would tidy it). */
const status = (url, target) => new Promise((resolve, reject) => {
  const { port } = new URL(url);
  http.get({ host: '127.0.0.1', port, path: target }, (res) => {
    res.resume();
    resolve(res.statusCode);
  }).on('error', reject);
});

test('bad paths are refused and the server stays up', async () => {
  const server = await serve({ '/': HERE });
  try {
    for (const [target, want] of [['//', 404], ['//x', 404], ['/%E0%A4%A', 400], ['/../../etc/passwd', 404],
      ['/%2e%2e/%2e%2e/etc/passwd', 404], ['/serve.test.mjs', 200]]) {
      assert.equal(await status(server.url, target), want, target);
    }
  } finally {
    await server.close();
  }
});
