// Compares acorn's tree of each original file with acorn's tree of our printed copy, ignoring
// positions, raw texts and parentheses.
// Also used to tell which test262 twins are the same program (orig and printed are then the two twins). Input: a file of JSON lines {orig, printed, module, jsx}.
// Output: one JSON summary on stdout.
import fs from 'node:fs';
import * as acorn from 'acorn';
import jsx from 'acorn-jsx';

const JsxParser = acorn.Parser.extend(jsx());
const IGNORED = new Set(['start', 'end', 'loc', 'range', 'raw']);

function parse(text, module, withJsx) {
  const options = { ecmaVersion: 'latest', sourceType: module ? 'module' : 'script', allowHashBang: true,
                    allowReturnOutsideFunction: false, preserveParens: false };
  return (withJsx ? JsxParser : acorn.Parser).parse(text, options);
}

function flattenSequence(seq) {
  const out = [];
  const stack = [...seq.expressions].reverse();
  while (stack.length) {
    const e = stack.pop();
    if (e && e.type === 'SequenceExpression') for (let i = e.expressions.length - 1; i >= 0; i--) stack.push(e.expressions[i]);
    else out.push(e);
  }
  return out;
}

// A canonical text of the tree; iterative so that deep trees cannot overflow the stack.
function canon(root) {
  const out = [];
  const stack = [root];
  while (stack.length) {
    const v = stack.pop();
    if (typeof v === 'string' && v.startsWith('\u0000')) { out.push(v.slice(1)); continue; }
    if (v === null || typeof v !== 'object') {
      out.push(typeof v === 'bigint' ? `${v}n` : JSON.stringify(v === undefined ? null : v));
      continue;
    }
    if (v instanceof RegExp) { out.push(String(v)); continue; }
    if (Array.isArray(v)) {
      stack.push('\u0000]');
      for (let i = v.length - 1; i >= 0; i--) { stack.push(v[i]); if (i) stack.push('\u0000,'); }
      stack.push('\u0000[');
      continue;
    }
    // The comma operator is associative: `(a, b), c` and `a, (b, c)` count as `a, b, c`.
    if (v.type === 'SequenceExpression') v.expressions = flattenSequence(v);
    const keys = Object.keys(v).filter((k) => !IGNORED.has(k)).sort();
    stack.push('\u0000}');
    for (let i = keys.length - 1; i >= 0; i--) {
      const k = keys[i];
      let value = v[k];
      // JSX text and attribute strings keep their bytes; `value` of a regex literal is an object.
      if (k === 'value' && value instanceof RegExp) value = null;
      stack.push(value);
      stack.push(`\u0000${JSON.stringify(k)}:`);
    }
    stack.push('\u0000{');
  }
  return out.join('');
}

function firstDifference(a, b) {
  let i = 0;
  while (i < a.length && a[i] === b[i]) i++;
  return { at: i, original: a.slice(Math.max(0, i - 60), i + 60), printed: b.slice(Math.max(0, i - 60), i + 60) };
}

const items = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
const summary = { total: items.length, equal: 0, acorn_rejects_original: [], acorn_rejects_printed: [], different: [] };
for (const item of items) {
  let a;
  try {
    a = canon(parse(fs.readFileSync(item.orig, 'utf8'), item.module, item.jsx));
  } catch (e) {
    summary.acorn_rejects_original.push(item.orig);
    continue;
  }
  let b;
  try {
    b = canon(parse(fs.readFileSync(item.printed, 'utf8'), item.module, item.jsx));
  } catch (e) {
    summary.acorn_rejects_printed.push({ file: item.orig, error: String(e.message) });
    continue;
  }
  if (a === b) summary.equal++;
  else summary.different.push({ file: item.orig, ...firstDifference(a, b) });
}
process.stdout.write(JSON.stringify(summary));
