// Runs pairs of programs, an original and its minified copy, and compares what they log.
// Input: a file of JSON lines {"name", "module", "orig", "min"} (paths). A script runs in a fresh
// vm context, a module as a data: URL import (made unique, so that none is a cached import). Each
// program logs through the global `log`; functions show as "fn" (a renamed function's source and
// .name change), and an uncaught exception as its constructor's name.
// Output: {"total", "different": [...]}.
import fs from "node:fs";
import vm from "node:vm";

function show(v) {
  if (typeof v === "function") return "fn";
  if (typeof v === "object" && v !== null) {
    try {
      return JSON.stringify(v, (k, x) => (typeof x === "function" ? "fn" : x));
    } catch {
      return "[object]";
    }
  }
  return String(v);
}

// A function turned into a string shows neither its source nor its name: both change.
const quiet = "Function.prototype.toString = function () { return 'fn'; };";
vm.runInThisContext(quiet);
let runs = 0;
async function run(code, module) {
  const out = [];
  const log = (...args) => out.push(args.map(show).join(" "));
  try {
    if (module) {
      globalThis.log = log;
      await import("data:text/javascript;base64," + Buffer.from(code + "\n// run " + ++runs).toString("base64"));
    } else {
      const context = vm.createContext({ log });
      vm.runInContext(quiet, context);
      vm.runInContext(code, context, { timeout: 2000 });
    }
  } catch (e) {
    out.push("throws " + (e && e.constructor ? e.constructor.name : typeof e));
  }
  delete globalThis.log;
  return out.join("\n");
}

const lines = fs.readFileSync(process.argv[2], "utf8").split("\n").filter(Boolean);
const different = [];
for (const line of lines) {
  const c = JSON.parse(line);
  const a = await run(fs.readFileSync(c.orig, "utf8"), c.module);
  const b = await run(fs.readFileSync(c.min, "utf8"), c.module);
  if (a !== b) different.push({ name: c.name, original: a, minified: b });
}
process.stdout.write(JSON.stringify({ total: lines.length, different }) + "\n");
