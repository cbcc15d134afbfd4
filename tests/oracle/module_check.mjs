// Reads every .mjs file under a folder as an ES module, without running it (syntax and early
// errors, as node --check does, in one process).
//   node --experimental-vm-modules module_check.mjs DIR
// Prints "file: message" for each file that does not parse; exit status 1 when there is one.
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";

const dir = process.argv[2];
let failed = 0;
for (const name of fs.readdirSync(dir, { recursive: true }).sort()) {
  if (!name.endsWith(".mjs")) continue;
  const file = path.join(dir, name);
  try {
    new vm.SourceTextModule(fs.readFileSync(file, "utf8"), { identifier: file });
  } catch (e) {
    ++failed;
    console.log(`${name}: ${e.message}`);
  }
}
process.exit(failed ? 1 : 0);
