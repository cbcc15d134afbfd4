// Headless Chromium through the pinned playwright-core, for the browser oracle tests.
//   await withChromium(ORACLE_DIR, CHROMIUM, async (context) => { ... });
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

export function check(cond, what) {
  if (!cond) throw new Error(what);
}

// Runs `body` with a fresh persistent browser context, closed and removed afterwards.
export async function withChromium(oracleDir, executablePath, body) {
  const require = createRequire(path.join(oracleDir, "package.json"));
  const { chromium } = require("playwright-core");
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), "engine-chromium-"));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath,
    headless: true,
    chromiumSandbox: process.getuid() !== 0,
    timeout: 30000,
    args: [
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  try {
    await body(context);
  } finally {
    await context.close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  }
}
