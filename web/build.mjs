// Bundles the viewer (src/viewer.js with three.js and its stylesheet) into one script for
// report.html: node build.mjs OUT.js
import { build } from 'esbuild';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const out = process.argv[2];
if (!out) {
  console.error('usage: node build.mjs OUT.js');
  process.exit(1);
}
await build({
  entryPoints: [fileURLToPath(new URL('src/viewer.js', import.meta.url))],
  bundle: true,
  format: 'iife',
  minify: true,
  target: ['chrome100', 'firefox100', 'safari16'],
  charset: 'ascii',
  loader: { '.css': 'text' },
  outfile: out,
  logLevel: 'warning',
});
// The script goes inline into the page: nothing in it may end its script element.
if (/<\/script/i.test(readFileSync(out, 'latin1'))) {
  console.error(`${out} holds "</script", which would end the page's script element`);
  process.exit(1);
}
