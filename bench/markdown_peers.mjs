// Renders a markdown file with markdown-it and marked, best of several runs, and prints
// "name milliseconds" per peer. Used by bench_markdown_bench.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { dirname, join } from "node:path";

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, "../tests/oracle/package.json"));
const MarkdownIt = require("markdown-it");
const { marked } = require("marked");

const text = readFileSync(process.argv[2], "utf8");
const md = new MarkdownIt();
const peers = [
  ["markdown-it", () => md.render(text)],
  ["marked", () => marked.parse(text)],
];
for (const [name, render] of peers) {
  for (let i = 0; i < 3; i++) render(); // warm up the JIT
  let best = Infinity;
  for (let i = 0; i < 7; i++) {
    const t0 = performance.now();
    render();
    best = Math.min(best, performance.now() - t0);
  }
  console.log(`${name} ${best.toFixed(1)}`);
}
