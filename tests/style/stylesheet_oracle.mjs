// Reads generated stylesheets with lightningcss in strict mode (no error recovery). Arguments come
// in pairs: a stylesheet of ordinary classes only, then one built from the same classes plus
// hostile candidates. Each must parse, and every rule of the first must be in the second,
// unchanged. Prints OK, or one line per fault.
//   node stylesheet_oracle.mjs ORACLE_DIR CLEAN HOSTILE [CLEAN HOSTILE ...]
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";

const [, , oracleDir, ...files] = process.argv;
const require = createRequire(path.join(oracleDir, "package.json"));
const { transform } = require("lightningcss");

// Grouping rules are recorded without their children, which are recorded on their own.
const GROUPS = new Set(["layer-block", "media", "supports", "container"]);
const withoutPlaces = (key, value) => (key === "loc" ? undefined : value);

function rulesOf(file, faults) {
  const rules = new Map();
  const note = (rule) => {
    let value = rule.value;
    if (GROUPS.has(rule.type)) value = { ...value, rules: undefined };
    const text = rule.type + " " + JSON.stringify(value, withoutPlaces);
    rules.set(text, (rules.get(text) || 0) + 1);
  };
  try {
    transform({ filename: file, code: fs.readFileSync(file), errorRecovery: false, visitor: { Rule: note } });
  } catch (e) {
    faults.push(`${path.basename(file)}: ${e.message}` + (e.loc ? ` at ${e.loc.line}:${e.loc.column}` : ""));
    return null;
  }
  return rules;
}

const faults = [];
for (let i = 0; i + 1 < files.length; i += 2) {
  const clean = rulesOf(files[i], faults);
  const hostile = rulesOf(files[i + 1], faults);
  if (!clean || !hostile) continue;
  if (clean.size === 0) faults.push(`${path.basename(files[i])}: no rules`);
  for (const [text, count] of clean)
    if ((hostile.get(text) || 0) < count) faults.push(`${path.basename(files[i + 1])} lacks ${text.slice(0, 300)}`);
}
console.log(faults.length ? faults.slice(0, 20).join("\n") : "OK");
