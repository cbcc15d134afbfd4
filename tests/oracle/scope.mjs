// Reference resolution by eslint-scope over espree, for comparison with our semantic analysis.
// Input lines: "<goal> <file>" (goal: module, script or commonjs). Output, one JSON document per
// line: {"file", "ok", "refs": [[start, name, declStart|null], ...], "through": [names]}, with
// byte offsets. Initialisation writes of declarations are left out: they are declarations to us.
import fs from "node:fs";
import readline from "node:readline";
import * as espree from "espree";
import * as eslintScope from "eslint-scope";
import { utf16ToBytes } from "./offsets.mjs";

const rl = readline.createInterface({ input: process.stdin });
for await (const line of rl) {
  if (!line.trim()) continue;
  const sp = line.indexOf(" ");
  const goal = line.slice(0, sp), file = line.slice(sp + 1);
  const out = { file, ok: false, refs: [], through: [] };
  try {
    const text = fs.readFileSync(file, "utf8");
    const sourceType = goal === "module" ? "module" : goal === "commonjs" ? "commonjs" : "script";
    const ast = espree.parse(text, { ecmaVersion: "latest", sourceType, range: true, ecmaFeatures: { jsx: true, globalReturn: goal === "commonjs" } });
    const sm = eslintScope.analyze(ast, { ecmaVersion: 2025, sourceType, nodejsScope: goal === "commonjs", childVisitorKeys: undefined, fallback: "iteration" });
    const off = utf16ToBytes(text);
    for (const scope of sm.scopes) {
      for (const ref of scope.references) {
        if (ref.init) continue;  // the write of a declaration's initialiser
        const start = off[ref.identifier.range[0]];
        let decl = null;
        if (ref.resolved && ref.resolved.defs.length) decl = off[ref.resolved.defs[0].name.range[0]];
        else if (ref.resolved) decl = "implicit";
        if (decl === start) continue;
        out.refs.push([start, ref.identifier.name, decl]);
      }
    }
    out.through = [...new Set(sm.globalScope.through.map(r => r.identifier.name))];
    out.ok = true;
  } catch (e) {
    out.error = String(e.message || e);
  }
  process.stdout.write(JSON.stringify(out) + "\n");
}
