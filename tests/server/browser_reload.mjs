// Drives headless Chromium against a running `engine dev`: a page reloads by itself after a
// watched file changes, and stays put with ?orvane_no_reload=1.
//   node browser_reload.mjs URL PROJECT_DIR ORACLE_DIR CHROMIUM
import fs from "node:fs";
import path from "node:path";
import { check, withChromium } from "../support/chromium.mjs";

const [, , url, projectDir, oracleDir, executablePath] = process.argv;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
await withChromium(oracleDir, executablePath, async (context) => {
  const page = await context.newPage();
  const logs = [];
  page.on("console", (m) => logs.push(m.text()));
  const socket = page.waitForEvent("websocket", { timeout: 10000 });
  await page.goto(url, { timeout: 10000 });
  check((await socket).url().includes("/__orvane/dev/reload?clientKind=browser"), "reload channel url");
  await page.evaluate(() => (window.__before = 1));
  await sleep(800);
  const reloaded = page.waitForEvent("load", { timeout: 15000 });
  fs.writeFileSync(path.join(projectDir, "index.html"), "<html><body><p id=v>two</p></body></html>");
  await reloaded;
  check((await page.evaluate(() => window.__before)) === undefined, "page kept its state: no reload");
  check((await page.textContent("#v", { timeout: 5000 })) === "two", "new page text");
  const note = await page.waitForSelector("[role=status]", { timeout: 5000 });
  const noteText = await note.textContent();
  check(/^\u21bb Reloaded: index\.html \u00b7 \d+ ms$/.test(noteText), "note text: " + noteText);
  await sleep(200);
  check(logs.some((l) => /^\[Orvane\] Reloaded: index\.html \u00b7 \d+ ms$/.test(l)), "console note: " + logs.join(" | "));

  const inert = await context.newPage();
  let sockets = 0;
  inert.on("websocket", () => ++sockets);
  await inert.goto(url + "?orvane_no_reload=1", { timeout: 10000 });
  await inert.evaluate(() => (window.__stay = 1));
  await sleep(800);
  fs.writeFileSync(path.join(projectDir, "index.html"), "<html><body><p id=v>three</p></body></html>");
  await sleep(2500);
  check((await inert.evaluate(() => window.__stay)) === 1, "inert page reloaded");
  check(sockets === 0, "inert page opened a reload channel");
  console.log("OK");
});
