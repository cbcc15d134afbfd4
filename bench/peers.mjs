// Times the peer minifiers on the corpus written by bench_minify_text --write-corpus; prints
// "name milliseconds output-bytes" lines (best of seven runs, the same rule as the C++ side).
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { minify } from 'html-minifier-terser';
import { transform } from 'lightningcss';

const dir = process.argv[2];
const load = (sub) => readdirSync(join(dir, sub)).sort().map((f) => [f, readFileSync(join(dir, sub, f))]);
const html = load('html').map(([f, b]) => [f, b.toString('utf8')]);
const css = load('css');

async function best(run) {
  let bestMs = Infinity;
  let bytes = 0;
  for (let i = 0; i < 7; i++) {
    const t0 = process.hrtime.bigint();
    bytes = await run();
    bestMs = Math.min(bestMs, Number(process.hrtime.bigint() - t0) / 1e6);
  }
  return [bestMs, bytes];
}

const htmlOptions = { collapseWhitespace: true, removeComments: true, minifyCSS: true };
const [hms, hbytes] = await best(async () => {
  let n = 0;
  for (const [, text] of html) n += (await minify(text, htmlOptions)).length;
  return n;
});
console.log(`html-minifier-terser ${hms.toFixed(3)} ${hbytes}`);
const [cms, cbytes] = await best(async () => {
  let n = 0;
  for (const [f, code] of css) n += transform({ filename: f, code, minify: true }).code.length;
  return n;
});
console.log(`lightningcss ${cms.toFixed(3)} ${cbytes}`);
