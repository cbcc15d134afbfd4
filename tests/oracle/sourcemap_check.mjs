// Reads a printed file and its map with three libraries. Usage:
//   node sourcemap_check.mjs ORIGINAL PRINTED MAP TOKENS.json RANDOM_OUT.json
// TOKENS.json holds our decoded tokens as [gen_line, gen_col, source, src_line, src_col, name] (-1 for
// absent). RANDOM_OUT.json receives random token sets encoded by sourcemap-codec for our decoder.
import fs from 'node:fs';
import * as acorn from 'acorn';
import { decode, encode } from '@jridgewell/sourcemap-codec';
import { TraceMap, originalPositionFor } from '@jridgewell/trace-mapping';
import sourceMapJs from 'source-map-js';

const [originalPath, printedPath, mapPath, tokensPath, randomPath] = process.argv.slice(2);
const original = fs.readFileSync(originalPath, 'utf8');
const printed = fs.readFileSync(printedPath, 'utf8');
const mapText = fs.readFileSync(mapPath, 'utf8');
const map = JSON.parse(mapText);
const ours = JSON.parse(fs.readFileSync(tokensPath, 'utf8'));
const summary = {};

// 1. The library decodes our mappings to exactly our tokens.
const decoded = decode(map.mappings);
const flat = [];
decoded.forEach((line, l) => line.forEach((s) => flat.push([l, s[0], s.length > 1 ? s[1] : -1, s.length > 1 ? s[2] : -1,
                                                           s.length > 1 ? s[3] : -1, s.length > 4 ? s[4] : -1])));
summary.tokens = ours.length;
summary.decode_equal = JSON.stringify(flat) === JSON.stringify(ours);

// 2. Both readers load the map; every sampled identifier traces back to the same name.
const trace = new TraceMap(mapText);
const consumer = new sourceMapJs.SourceMapConsumer(map);
const originalLines = original.split('\n');
const ids = [];
const tree = acorn.parse(printed, { ecmaVersion: 'latest', sourceType: 'module', locations: true });
const stack = [tree];
while (stack.length) {
  const n = stack.pop();
  if (!n || typeof n !== 'object') continue;
  if (Array.isArray(n)) { for (const x of n) stack.push(x); continue; }
  if (n.type === 'Identifier') ids.push(n);
  for (const k of Object.keys(n)) if (k !== 'loc' && typeof n[k] === 'object') stack.push(n[k]);
}
ids.sort((a, b) => a.start - b.start);
let sampled = 0, traced = 0, consumerTraced = 0;
const misses = [];
for (let i = 0; i < ids.length; i += 7) {
  const id = ids[i];
  sampled++;
  const pos = { line: id.loc.start.line, column: id.loc.start.column };
  const o = originalPositionFor(trace, pos);
  const ok = (p) => p && p.line != null && originalLines[p.line - 1]?.startsWith(id.name, p.column);
  if (ok(o)) traced++; else if (misses.length < 10) misses.push({ name: id.name, pos, got: o });
  if (ok(consumer.originalPositionFor(pos))) consumerTraced++;
}
summary.sampled = sampled;
summary.traced = traced;
summary.consumer_traced = consumerTraced;
summary.misses = misses;

// 3. Random token sets encoded by the library, for our decoder.
let seed = 12345;
const rand = (n) => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed % n; };
const sets = [];
for (let k = 0; k < 200; k++) {
  const lines = [];
  const nlines = rand(6);
  for (let l = 0; l < nlines; l++) {
    const segs = [];
    let col = 0;
    const nseg = rand(5);
    for (let s = 0; s < nseg; s++) {
      col += 1 + rand(100000);
      const kind = rand(3);
      if (kind === 0) segs.push([col]);
      else if (kind === 1) segs.push([col, rand(3), rand(5000), rand(300)]);
      else segs.push([col, rand(3), rand(5000), rand(300), rand(50)]);
    }
    lines.push(segs);
  }
  const tokens = [];
  lines.forEach((line, l) => line.forEach((s) => tokens.push([l, s[0], s.length > 1 ? s[1] : -1, s.length > 1 ? s[2] : -1,
                                                               s.length > 1 ? s[3] : -1, s.length > 4 ? s[4] : -1])));
  sets.push({ mappings: encode(lines), tokens });
}
fs.writeFileSync(randomPath, JSON.stringify(sets));
process.stdout.write(JSON.stringify(summary));
