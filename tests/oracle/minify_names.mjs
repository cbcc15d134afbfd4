// Property names must survive minification: for each pair of files the set of names after "."
// (or in a["..."]) and of non-computed object and class keys is compared. Usage: node minify_names.mjs LIST.jsonl
// (lines {"orig", "min", "module"}). Prints {"files", "different": [...]}.
import fs from "node:fs";
import * as acorn from "acorn";

function names(text, module) {
  const ast = acorn.parse(text, { ecmaVersion: "latest", sourceType: module ? "module" : "script", allowHashBang: true });
  const out = new Set();
  (function walk(n) {
    if (!n || typeof n.type !== "string") return;
    // a["b"] and a.b name the same property (the compressor turns one into the other).
    if (n.type === "MemberExpression" && !n.computed && n.property.type === "Identifier") out.add("." + n.property.name);
    if (n.type === "MemberExpression" && n.computed && n.property.type === "Literal" && typeof n.property.value === "string")
      out.add("." + n.property.value);
    if ((n.type === "Property" || n.type === "MethodDefinition" || n.type === "PropertyDefinition") && !n.computed) {
      const k = n.key;
      // A shorthand {a} may become {a: x}: the key stays the same.
      out.add("key:" + (k.type === "Identifier" ? k.name : k.type === "PrivateIdentifier" ? "#" + k.name : String(k.value)));
    }
    for (const key of Object.keys(n)) {
      const v = n[key];
      if (Array.isArray(v)) v.forEach(walk);
      else if (v && typeof v === "object" && key !== "loc") walk(v);
    }
  })(ast);
  return out;
}

const different = [];
let files = 0;
for (const line of fs.readFileSync(process.argv[2], "utf8").split("\n")) {
  if (!line) continue;
  const { orig, min, module } = JSON.parse(line);
  files++;
  try {
    const a = names(fs.readFileSync(orig, "utf8"), module), b = names(fs.readFileSync(min, "utf8"), module);
    const lost = [...a].filter(x => !b.has(x)), gained = [...b].filter(x => !a.has(x));
    if (lost.length || gained.length) different.push({ orig, lost: lost.slice(0, 5), gained: gained.slice(0, 5) });
  } catch (e) {
    different.push({ orig, error: String(e.message) });
  }
}
process.stdout.write(JSON.stringify({ files, different }));
