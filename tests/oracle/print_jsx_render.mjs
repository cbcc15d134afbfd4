// Transforms each JSX file pair (original, printed) with esbuild (h / Fragment), renders the
// default export with preact-render-to-string and compares the HTML.
// Usage: node print_jsx_render.mjs NODE_MODULES OUT_DIR ORIGINAL PRINTED [ORIGINAL PRINTED]...
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [modules, outDir, ...files] = process.argv.slice(2);
const esbuild = await import(pathToFileURL(path.join(modules, 'esbuild/lib/main.js')).href);
const preactUrl = pathToFileURL(path.join(modules, 'preact/dist/preact.mjs')).href;
const { render } = await import(pathToFileURL(path.join(modules, 'preact-render-to-string/dist/index.mjs')).href);

async function html(file, n) {
  const code = esbuild.transformSync(fs.readFileSync(file, 'utf8'), {
    loader: 'jsx', jsx: 'transform', jsxFactory: 'h', jsxFragment: 'Fragment', format: 'esm',
  }).code.replaceAll('"preact"', JSON.stringify(preactUrl));
  const out = path.join(outDir, `render-${n}.mjs`);
  fs.writeFileSync(out, code);
  const mod = await import(pathToFileURL(out).href);
  const { h } = await import(preactUrl);
  return render(h(mod.default, null));
}

const results = [];
for (let i = 0; i < files.length; i += 2) {
  const a = await html(files[i], i);
  const b = await html(files[i + 1], i + 1);
  results.push({ file: files[i], equal: a === b, length: a.length, original: a.slice(0, 400), printed: b.slice(0, 400) });
}
process.stdout.write(JSON.stringify(results));
