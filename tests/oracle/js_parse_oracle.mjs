// Oracles for the JavaScript parser, driven through `jstool parse --json`.
//
//   node js_parse_oracle.mjs test262 JSTOOL    test262-parser-tests: pass/ must parse, fail/ must be
//                                              rejected (with the listed exceptions), early/ counted
//   node js_parse_oracle.mjs acorn JSTOOL      node kinds and spans against acorn (preserveParens,
//                                              acorn-jsx) over test262 pass/ and the corpora
//   node js_parse_oracle.mjs unicode JSTOOL    the Unicode tables against node's \p{...} escapes, on
//                                              code points assigned in the tables' version
//
// Exit status: 0 when everything agrees, 1 on differences, 77 when the npm packages are missing
// (outside CI; under CI=true a missing install is a failure).
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { utf16ToBytes } from "./offsets.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const modules = path.join(here, "node_modules");
const [mode, jstool] = process.argv.slice(2);

if (!fs.existsSync(path.join(modules, "test262-parser-tests"))) {
  console.log(`npm packages are missing: run npm ci --prefix ${here}`);
  process.exit(process.env.CI === "true" ? 1 : 77);
}
const expectations = JSON.parse(fs.readFileSync(path.join(here, "js_parse_expectations.json"), "utf8"));

// Runs jstool over files in batches; yields one parsed JSON result per file.
function* parseAll(files, goal, jsx) {
  const batch = 200;
  for (let i = 0; i < files.length; i += batch) {
    const chunk = files.slice(i, i + batch);
    const args = ["parse", "--json", "--goal", goal];
    if (jsx) args.push("--jsx");
    let out;
    try {
      out = execFileSync(jstool, [...args, ...chunk], { maxBuffer: 1 << 30, stdio: ["ignore", "pipe", "ignore"] });
    } catch (e) {
      if (e.status !== 1) throw e;
      out = e.stdout;
    }
    const lines = out.toString("utf8").split("\n").filter((l) => l.length);
    if (lines.length !== chunk.length) throw new Error(`jstool wrote ${lines.length} results for ${chunk.length} files`);
    for (let k = 0; k < chunk.length; k++) yield [chunk[k], JSON.parse(lines[k])];
  }
}

const t262 = path.join(modules, "test262-parser-tests");
const listDir = (d) => fs.readdirSync(path.join(t262, d)).filter((f) => f.endsWith(".js")).sort().map((f) => path.join(t262, d, f));
const goalOf = (f) => (f.endsWith(".module.js") ? "module" : "script");

function byGoal(files) {
  return { module: files.filter((f) => goalOf(f) === "module"), script: files.filter((f) => goalOf(f) === "script") };
}

function test262() {
  let failures = 0;
  const report = [];
  for (const dir of ["pass", "pass-explicit", "fail", "early"]) {
    const overrides = new Set((expectations[dir] || []).map((e) => e.file));
    let accepted = 0, rejected = 0, wrong = [];
    const groups = byGoal(listDir(dir));
    for (const goal of ["script", "module"]) {
      for (const [file, result] of parseAll(groups[goal], goal, false)) {
        const ok = !result.stopped_early;
        if (ok) accepted++; else rejected++;
        const name = path.basename(file, ".js");
        const shouldParse = dir.startsWith("pass") || overrides.has(name);
        if (dir === "early") continue;  // scope-dependent errors belong to semantic analysis: counted only
        if (ok !== shouldParse) wrong.push(`${dir}/${path.basename(file)}: ${ok ? "accepted" : result.diagnostics[0]?.message}`);
      }
    }
    report.push(`${dir}: ${accepted} accepted, ${rejected} rejected` + (dir === "early" ? " (reported only)" : `, ${wrong.length} wrong`));
    failures += wrong.length;
    for (const w of wrong.slice(0, 10)) report.push(`  ${w}`);
  }
  console.log(report.join("\n"));
  return failures === 0;
}

// --- acorn comparison -------------------------------------------------------------------------

async function acornParsers() {
  const acorn = await import(path.join(modules, "acorn/dist/acorn.mjs"));
  const jsxPlugin = (await import(path.join(modules, "acorn-jsx/index.js"))).default;
  return { plain: acorn.Parser, jsx: acorn.Parser.extend(jsxPlugin()) };
}

function acornEntries(ast, map) {
  const out = [];
  const stack = [ast];
  while (stack.length) {
    const n = stack.pop();
    if (!n || typeof n !== "object") continue;
    if (Array.isArray(n)) {
      for (const x of n) stack.push(x);
      continue;
    }
    if (typeof n.type === "string") out.push(`${n.type} ${map[n.start]} ${map[n.end]}`);
    for (const k in n) {
      if (k === "loc" || k === "type" || k === "start" || k === "end" || k === "regex") continue;
      const v = n[k];
      if (v && typeof v === "object") stack.push(v);
    }
  }
  return out;
}

const literal = new Set(["BooleanLiteral", "NullLiteral", "NumericLiteral", "BigIntLiteral", "StringLiteral", "RegExpLiteral"]);
const identifier = new Set(["IdentifierReference", "BindingIdentifier", "IdentifierName", "LabelIdentifier"]);
const renamed = {
  StaticMemberExpression: "MemberExpression", ComputedMemberExpression: "MemberExpression",
  PrivateMemberExpression: "MemberExpression", ObjectProperty: "Property", BindingProperty: "Property",
  AssignmentTargetPropertyProperty: "Property", ObjectAssignmentTarget: "ObjectPattern",
  ArrayAssignmentTarget: "ArrayPattern", AssignmentTargetWithDefault: "AssignmentPattern",
  AssignmentTargetRest: "RestElement", PrivateInExpression: "BinaryExpression", Directive: "ExpressionStatement",
  FunctionBody: "BlockStatement",
};

// Our tree as acorn would show it: identifier, pattern and target kinds mapped; FormalParameters,
// Hashbang and the body and statement of a concise arrow left out; JSX tag references become
// JSXIdentifier.
function ourEntries(program) {
  const out = [];
  const visit = (n, ctx) => {
    if (!n || typeof n !== "object") return;
    if (Array.isArray(n)) {
      for (const x of n) visit(x, ctx);
      return;
    }
    let t = n.type;
    const kids = (skip = new Set()) => {
      for (const k in n) {
        if (k === "type" || k === "start" || k === "end" || skip.has(k)) continue;
        const v = n[k];
        if (v && typeof v === "object") visit(v, k === "name" || k === "object" ? ctx : "");
      }
    };
    if (t === "FormalParameters" || t === "Hashbang") return kids();
    if (t === "ArrowFunctionExpression" && n.concise) {
      out.push(`${t} ${n.start} ${n.end}`);
      visit(n.params, "");
      visit(n.body.statements[0].expression, "");
      return;
    }
    if (t === "Function") t = n.kind === "declaration" ? "FunctionDeclaration" : "FunctionExpression";
    else if (t === "Class") t = n.kind === "declaration" ? "ClassDeclaration" : "ClassExpression";
    else if (literal.has(t)) t = "Literal";
    else if (identifier.has(t)) t = ctx === "jsx" ? "JSXIdentifier" : "Identifier";
    else if (t === "ThisExpression" && ctx === "jsx") t = "JSXIdentifier";
    else if (t === "AssignmentTargetPropertyIdentifier") {
      out.push(`Property ${n.start} ${n.end}`);
      out.push(`Identifier ${n.binding.start} ${n.binding.end}`);  // the key
      if (n.init) out.push(`AssignmentPattern ${n.binding.start} ${n.init.end}`);
      visit(n.binding, "");
      visit(n.init, "");
      return;
    } else if (renamed[t]) t = renamed[t];
    out.push(`${t} ${n.start} ${n.end}`);
    if (n.type === "JSXOpeningElement" || n.type === "JSXClosingElement") {
      visit(n.name, "jsx");
      if (n.attributes) visit(n.attributes, "");
      return;
    }
    if (n.type === "JSXMemberExpression" || n.type === "JSXNamespacedName") {
      for (const k of ["object", "namespace", "property", "name"]) if (n[k]) visit(n[k], "jsx");
      return;
    }
    kids();
  };
  visit(program, "");
  return out;
}

function diffMultisets(a, b) {
  const count = new Map();
  for (const x of a) count.set(x, (count.get(x) || 0) + 1);
  for (const x of b) count.set(x, (count.get(x) || 0) - 1);
  const missing = [], extra = [];
  for (const [k, v] of count) {
    if (v > 0) missing.push(`${k} x${v}`);
    if (v < 0) extra.push(`${k} x${-v}`);
  }
  return { missing, extra };
}

function corpusFiles() {
  const walk = (dir, pred, out = []) => {
    if (!fs.existsSync(dir)) return out;
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p, pred, out);
      else if (pred(p)) out.push(p);
    }
    return out;
  };
  const js = (p) => p.endsWith(".js") || p.endsWith(".mjs");
  const m = (p) => path.join(modules, p);
  return {
    module: [
      ...["three.core.js", "three.module.js", "three.webgpu.js", "three.webgpu.nodes.js", "three.tsl.js"].map((f) => m("three/build/" + f)),
      ...walk(m("lodash-es"), js), ...walk(m("preact"), (p) => p.endsWith(".mjs")),
      ...walk(m("d3-array/dist"), (p) => p.endsWith(".mjs")), ...walk(m("date-fns"), (p) => p.endsWith(".js")),
      ...walk(m("rxjs/dist/esm"), js),
    ].sort(),
    script: walk(m("rxjs/dist/cjs"), js).sort(),
  };
}

async function acornCompare() {
  const parsers = await acornParsers();
  const t262pass = byGoal(listDir("pass"));
  const corpus = corpusFiles();
  const jsxDir = path.join(here, "..", "fixtures", "js", "jsx");
  const jsxFiles = fs.existsSync(jsxDir) ? fs.readdirSync(jsxDir).filter((f) => f.endsWith(".jsx")).sort().map((f) => path.join(jsxDir, f)) : [];
  const modernDir = path.join(here, "..", "fixtures", "js", "modern");
  const modernFiles = fs.readdirSync(modernDir).filter((f) => f.endsWith(".mjs")).sort().map((f) => path.join(modernDir, f));
  const runs = [
    ["test262 pass (script)", t262pass.script, "script", false],
    ["test262 pass (module)", t262pass.module, "module", false],
    ["corpora (module)", corpus.module, "module", false],
    ["corpora (commonjs)", corpus.script, "commonjs", false],
    ["JSX fixtures", jsxFiles, "module", true],
    ["modern syntax fixtures", modernFiles, "module", false],
  ];
  let differing = 0;
  const lines = [];
  for (const [label, files, goal, jsx] of runs) {
    let same = 0, diff = 0, acornFailed = 0, ourFailed = 0;
    const first = [];
    for (const [file, result] of parseAll(files, goal, jsx)) {
      const text = fs.readFileSync(file, "utf8");
      let ast;
      try {
        ast = (jsx ? parsers.jsx : parsers.plain).parse(text, {
          ecmaVersion: "latest", sourceType: goal === "module" ? "module" : "script", preserveParens: true,
          allowHashBang: true, allowReturnOutsideFunction: goal === "commonjs",
        });
      } catch {
        acornFailed++;
        continue;
      }
      if (result.stopped_early) {
        ourFailed++;
        diff++;
        if (first.length < 5) first.push(`${path.relative(modules, file)}: ${result.diagnostics[0].message}`);
        continue;
      }
      const d = diffMultisets(acornEntries(ast, utf16ToBytes(text)), ourEntries(result.program));
      if (!d.missing.length && !d.extra.length) {
        same++;
        continue;
      }
      diff++;
      if (first.length < 5)
        first.push(`${path.relative(modules, file)}: acorn only [${d.missing.slice(0, 4).join(", ")}] ours only [${d.extra.slice(0, 4).join(", ")}]`);
    }
    differing += diff;
    lines.push(`${label}: ${same} equal, ${diff} differ (${ourFailed} rejected by us), ${acornFailed} rejected by acorn`);
    for (const f of first) lines.push(`  ${f}`);
  }
  console.log(lines.join("\n"));
  return differing === 0;
}

// --- Unicode tables against node's RegExp property escapes ------------------------------------

function unicodeCompare() {
  const ours = JSON.parse(execFileSync(jstool, ["unicode"], { maxBuffer: 1 << 28 }).toString());
  const ucd = "/usr/share/unicode/UnicodeData.txt";
  if (!fs.existsSync(ucd)) {
    console.log(`${ucd} is missing (Debian package unicode-data)`);
    return false;
  }
  // code points assigned in the tables' version: only those are compared
  const assigned = new Uint8Array(0x110000);
  let first = -1;
  for (const line of fs.readFileSync(ucd, "utf8").split("\n")) {
    if (!line) continue;
    const f = line.split(";");
    const cp = parseInt(f[0], 16);
    if (f[1].endsWith(", First>")) first = cp;
    else if (f[1].endsWith(", Last>")) assigned.fill(1, first, cp + 1);
    else assigned[cp] = 1;
  }
  const allowed = new Set((expectations.unicode || []).map((e) => `${e.property} ${e.code_point}`));
  let differing = 0;
  const lines = [`tables ${ours.version}, node ${process.versions.unicode}`];
  for (const prop of ["ID_Start", "ID_Continue", "Alphabetic", "N", "White_Space", "Zs"]) {
    const mine = new Uint8Array(0x110000);
    for (const [a, b] of ours[prop]) mine.fill(1, a, b + 1);
    const re = new RegExp(`^\\p{${prop}}$`, "u");
    const diffs = [];
    for (let cp = 0; cp <= 0x10ffff; cp++) {
      if (!assigned[cp] || (cp >= 0xd800 && cp <= 0xdfff)) continue;
      const theirs = re.test(String.fromCodePoint(cp)) ? 1 : 0;
      if (theirs !== mine[cp] && !allowed.has(`${prop} U+${cp.toString(16).toUpperCase().padStart(4, "0")}`)) diffs.push(cp);
    }
    differing += diffs.length;
    lines.push(`${prop}: ${diffs.length} differences` + (diffs.length ? ` (first: ${diffs.slice(0, 8).map((c) => "U+" + c.toString(16).toUpperCase().padStart(4, "0")).join(" ")})` : ""));
  }
  console.log(lines.join("\n"));
  return differing === 0;
}

let ok;
if (mode === "unicode") ok = unicodeCompare();
else if (mode === "test262") ok = test262();
else if (mode === "acorn") ok = await acornCompare();
else {
  console.error("usage: js_parse_oracle.mjs test262|acorn JSTOOL");
  process.exit(2);
}
process.exit(ok ? 0 : 1);
