// The dynamic build (`engine build`, minified, no source map, no compression pass) next to esbuild
// on one thread (GOMAXPROCS=1 esbuild --bundle --minify --format=esm) on the same sources: best of
// ROUNDS wall times and gzip -9 sizes, with our ratios. Apps, written to a temporary folder:
//   real    lodash-es, preact with hooks, three with 20 of its add-ons (copied in, their bare
//           "three" and "preact" imports turned into paths, as an Orvane project vendors them)
//   shared  10,000 generated modules that all declare the same four top-level names
//   unique  10,000 generated modules with names of their own
// Targets: time at most 0.7x esbuild's, gzip at most 1.0x (real app).
//   node bench/bundle_peers.mjs [ENGINE] [ROUNDS] [APP,...]   (after scripts/setup and npm ci --prefix tests/oracle)
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const engine = path.resolve(process.argv[2] ?? path.join(repo, "build/engine"));
const rounds = Number(process.argv[3] ?? 5);
const modules = path.join(repo, "tests/oracle/node_modules");
const esbuild = path.join(modules, ".bin/esbuild");
for (const need of [engine, esbuild, path.join(modules, "three"), path.join(modules, "lodash-es")]) {
  if (!fs.existsSync(need)) {
    console.error(`missing ${need}: run scripts/setup and npm ci --prefix tests/oracle`);
    process.exit(2);
  }
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "engine-bundle-bench-"));
const write = (file, text) => {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
};

function project(name, entry) {
  const root = path.join(work, name);
  write(path.join(root, "orvane.json"), JSON.stringify({
    mode: "dynamic",
    build: { jsEntry: "src/main.js", minify: true, sourcemap: false, compression: { enabled: false } },
  }));
  write(path.join(root, "index.html"), '<!doctype html><script type="module" src="/src/main.js"></script>\n');
  fs.cpSync(path.join(repo, "examples/hello/pkg/orvane_bg.wasm"), path.join(root, "pkg/orvane_bg.wasm"));
  write(path.join(root, "src/main.js"), entry);
  return root;
}

// Copies the .js and .mjs files of a package folder, with bare imports of `name` pointing at `target`.
function vendor(from, to, rewrites = {}) {
  for (const rel of fs.readdirSync(from, { recursive: true })) {
    if (!/\.m?js$/.test(rel)) continue;
    const file = path.join(to, rel);
    let text = fs.readFileSync(path.join(from, rel), "utf8");
    for (const [name, target] of Object.entries(rewrites)) {
      let relative = path.relative(path.dirname(file), target);
      if (!relative.startsWith(".")) relative = "./" + relative;
      text = text.replace(new RegExp(`(from\\s*)(['"])${name}\\2`, "g"), `$1"${relative}"`);
    }
    write(file, text);
  }
}

const addons = [
  "controls/OrbitControls", "controls/TransformControls", "loaders/GLTFLoader", "loaders/OBJLoader",
  "loaders/FBXLoader", "loaders/HDRLoader", "loaders/DRACOLoader", "geometries/TextGeometry", "loaders/FontLoader",
  "postprocessing/EffectComposer", "postprocessing/RenderPass", "postprocessing/UnrealBloomPass",
  "postprocessing/OutputPass", "postprocessing/ShaderPass", "utils/BufferGeometryUtils", "math/SimplexNoise",
  "environments/RoomEnvironment", "objects/Sky", "objects/Water", "exporters/GLTFExporter",
];

function realApp() {
  const root = project("real", [
    'import * as _ from "../vendor/lodash-es/lodash.js";',
    'import { h, render } from "../vendor/preact/dist/preact.mjs";',
    'import { useState, useMemo, useEffect, useReducer } from "../vendor/preact/hooks/dist/hooks.mjs";',
    'import * as THREE from "../vendor/three/build/three.module.js";',
    ...addons.map((a) => path.basename(a) === "BufferGeometryUtils"
      ? `import { mergeGeometries, mergeVertices } from "../vendor/three/examples/jsm/${a}.js";`
      : `import { ${path.basename(a)} } from "../vendor/three/examples/jsm/${a}.js";`),
    "function Counter() {",
    "  const [n, set] = useState(0);",
    "  const [log, add] = useReducer((s, a) => [...s, a], []);",
    "  const label = useMemo(() => _.startCase(_.padStart(String(n), 3, '0')), [n]);",
    "  useEffect(() => add(n), [n]);",
    "  return h('button', { onClick: () => set(n + 1) }, label, ' ', _.uniq(log).length);",
    "}",
    "render(h(Counter), document.body);",
    "const scene = new THREE.Scene();",
    "scene.add(new THREE.Mesh(new THREE.BoxGeometry(1, 1, 1), new THREE.MeshStandardMaterial()));",
    `const addons = [${addons.map((a) => path.basename(a) === "BufferGeometryUtils" ? "mergeGeometries, mergeVertices" : path.basename(a)).join(", ")}];`,
    "console.log(scene, _.chunk(_.range(10), 3), addons.length);",
    "",
  ].join("\n"));
  const v = path.join(root, "vendor");
  vendor(path.join(modules, "lodash-es"), path.join(v, "lodash-es"));
  const preact = path.join(v, "preact/dist/preact.mjs");
  vendor(path.join(modules, "preact/dist"), path.join(v, "preact/dist"));
  vendor(path.join(modules, "preact/hooks/dist"), path.join(v, "preact/hooks/dist"), { preact });
  vendor(path.join(modules, "three/build"), path.join(v, "three/build"));
  vendor(path.join(modules, "three/examples/jsm"), path.join(v, "three/examples/jsm"),
         { three: path.join(v, "three/build/three.module.js") });
  return root;
}

function generatedApp(name, shared) {
  const n = 10000;
  let entry = "";
  const root = project(name, "");
  for (let i = 0; i < n; ++i) {
    const [a, b, c, d] = shared ? ["a", "b", "c", "d"] : [`a${i}`, `b${i}`, `c${i}`, `d${i}`];
    write(path.join(root, `src/m/m${i}.js`),
          `const ${a} = ${i};\nlet ${b} = ${a} + 1;\nfunction ${c}(x) { return x + ${a} + ${b}; }\n` +
          `class ${d} { f() { return ${c}(1); } }\nexport function run${i}() { return new ${d}().f(); }\n`);
    entry += `import { run${i} } from "./m/m${i}.js";\n`;
  }
  entry += "let t = 0;\n";
  for (let i = 0; i < n; ++i) entry += `t += run${i}();\n`;
  write(path.join(root, "src/main.js"), entry + "console.log(t);\n");
  return root;
}

// Rounds alternate between the two tools, so that a change in the machine's load falls on both.
function best(runs) {
  const ms = runs.map(() => Infinity);
  for (let i = 0; i < rounds; ++i) {
    runs.forEach((run, k) => {
      const t0 = process.hrtime.bigint();
      const r = run();
      const took = Number(process.hrtime.bigint() - t0) / 1e6;
      if (r.status !== 0) {
        console.error(r.stdout?.toString(), r.stderr?.toString());
        process.exit(1);
      }
      ms[k] = Math.min(ms[k], took);
    });
  }
  return ms;
}

const gzip = (file) => zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;
const only = process.argv[4]?.split(",");
const makers = { real: realApp, shared: () => generatedApp("shared", true), unique: () => generatedApp("unique", false) };
const apps = Object.entries(makers).filter(([name]) => !only || only.includes(name)).map(([name, make]) => [name, make()]);
console.log("| app | engine build | esbuild (1 thread) | time ratio | engine gzip | esbuild gzip | gzip ratio |");
console.log("|---|---|---|---|---|---|---|");
let missed = false;
for (const [name, root] of apps) {
  const out = path.join(work, `${name}-esbuild.js`);
  const [ours, theirs] = best([
    () => spawnSync(engine, ["build"], { cwd: root }),
    () => spawnSync(esbuild, ["--bundle", "--minify", "--format=esm", "--log-level=error", "src/main.js",
                              `--outfile=${out}`], { cwd: root, env: { ...process.env, GOMAXPROCS: "1" } }),
  ]);
  const ourSize = gzip(path.join(root, "dist/bundle.js")), theirSize = gzip(out);
  const t = ours / theirs, s = ourSize / theirSize;
  if (t > 0.7 || (name === "real" && s > 1.0)) missed = true;
  console.log(`| ${name} | ${ours.toFixed(0)} ms | ${theirs.toFixed(0)} ms | ${t.toFixed(2)}x | ${ourSize} | ${theirSize} | ${s.toFixed(3)}x |`);
}
fs.rmSync(work, { recursive: true, force: true });
process.exit(missed ? 1 : 0);
