// V8's verdict on RegExp patterns, one JSON line [pattern, flags, accepted] each.
//   node regexp_v8.mjs random COUNT SEED FLAGS   distinct random patterns built from a token list
//   node regexp_v8.mjs table FILE                 the lines "flags<TAB>pattern<TAB>..." of FILE
import { readFileSync } from 'node:fs';

const accepted = (pattern, flags) => {
  try {
    new RegExp(pattern, flags);
    return true;
  } catch {
    return false;
  }
};

// Tokens of the v-flag class grammar, its near misses, and enough of the rest of a pattern to mix
// classes with groups, quantifiers and escapes. Raw "/" and line breaks are left out, so every
// pattern is also a RegExp literal's body; so are (?i:) modifiers and duplicate group names, which
// this V8 does not know yet.
const tokens = [
  '[', '[', '[', ']', ']', ']', '[^', '&&', '--', '-', '-', '&', '!', '!!', 'a', 'b', 'z', '0', '9', 'a', 'z',
  '\\q{', '}', '|', '\\d', '\\w', '\\s', '\\D', '\\p{L}', '\\p{Lu}', '\\P{Lu}', '\\p{RGI_Emoji}', '\\P{RGI_Emoji}',
  '\\p{Basic_Emoji}', '\\p{Emoji_Keycap_Sequence}', '\\p{RGI_Emoji_Flag_Sequence}', '\\p{Script=Greek}', '\\p{gc=Lu}',
  '\\p{Nope}', '\\b', '\\B', '\\-', '\\&', '\\!', '\\q', '^', '^^', '(', ')', '(?:', '(?=', '(?<!', '(?<n>', '\\k<n>',
  '\\1', '*', '+', '?', '{2}', '{1,}', '{', '.', '$', '😀', '\\u{1F600}', '\\ud83d', '\\ude00', '\\x41', '\\cA', '\\c',
  '\\0', '\\00', '\\/', '\\\\', '#', '##', '~~', '\\u0061', 'é', '\\q{ab}', '\\q{a|bc}', '\\q{}', '\\q{a}', '\\]', '\\[',
  '\\(', '\\{', '\\}', '\\|', '\\^', '\\$', '\\.', '\\*', ',', '@', '@@', '=', '`', '``', '%',
];

function random(count, seed, flags) {
  let state = seed >>> 0;
  const next = () => {  // mulberry32: the same sequence on every machine
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const seen = new Set();
  const out = [];
  while (out.length < count) {
    let p = next() < 0.8 ? '[' : '';
    for (let n = 1 + Math.floor(next() * 10); n > 0; --n) p += tokens[Math.floor(next() * tokens.length)];
    if (next() < 0.6) p += ']';
    if (p.startsWith('*') || seen.has(p)) continue;  // "/*" would open a comment
    seen.add(p);
    out.push(JSON.stringify([p, flags, accepted(p, flags)]));
  }
  return out;
}

function table(file) {
  const out = [];
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    if (!line || line.startsWith('#')) continue;
    const [flags, pattern] = line.split('\t');
    out.push(JSON.stringify([pattern, flags, accepted(pattern, flags)]));
  }
  return out;
}

const [mode, ...args] = process.argv.slice(2);
const lines = mode === 'random' ? random(Number(args[0]), Number(args[1]), args[2]) : table(args[0]);
process.stdout.write(lines.join('\n') + '\n');
