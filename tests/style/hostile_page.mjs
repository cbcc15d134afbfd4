// Opens a built page in headless Chromium whose sources hold hostile class candidates next to
// "p-4 text-sky-700": the ordinary classes must still apply. Prints OK, or throws.
//   node hostile_page.mjs URL ORACLE_DIR CHROMIUM
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const [, , url, oracleDir, executablePath] = process.argv;
const require = createRequire(path.join(oracleDir, "package.json"));
const { chromium } = require("playwright-core");

function check(cond, what) {
  if (!cond) throw new Error(what);
}

const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), "engine-chromium-"));
const context = await chromium.launchPersistentContext(userDataDir, {
  executablePath,
  headless: true,
  chromiumSandbox: process.getuid() !== 0,
  timeout: 30000,
  args: ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update",
    "--disable-sync", "--allow-file-access-from-files"],
});
try {
  const page = await context.newPage();
  await page.goto(url, { timeout: 10000 });
  const seen = await page.evaluate(() => {
    const style = (id, pseudo) => getComputedStyle(document.getElementById(id), pseudo);
    return {
      padding: style("t").paddingTop,
      color: style("t").color,
      control: style("c").color,
      plain: getComputedStyle(document.body).color,
      before: style("b", "::before").content,
    };
  });
  check(seen.padding === "16px", "p-4 padding: " + seen.padding);
  check(seen.color === seen.control && seen.color !== seen.plain, `text-sky-700 colour: ${seen.color} vs ${seen.control}`);
  check(seen.before === '"a: b"', "before:content-['a:_b'] content: " + seen.before);
  console.log("OK");
} finally {
  await context.close();
  fs.rmSync(userDataDir, { recursive: true, force: true });
}
