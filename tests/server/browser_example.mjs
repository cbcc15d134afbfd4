// Drives headless Chromium against `engine preview` of the built examples/dynamic: the page
// renders its menu, the lazily loaded details panel appears and follows a click, the imported
// CSS applies, the hashed logo loads, and nothing is logged as an error.
//   node browser_example.mjs URL ORACLE_DIR CHROMIUM
import { check, withChromium } from "../support/chromium.mjs";

const [, , url, oracleDir, executablePath] = process.argv;

await withChromium(oracleDir, executablePath, async (context) => {
  const page = await context.newPage();
  const problems = [];
  page.on("console", (m) => { if (m.type() === "error") problems.push("console: " + m.text()); });
  page.on("pageerror", (e) => problems.push("page error: " + e.message));
  page.on("requestfailed", (r) => problems.push("request failed: " + r.url()));
  page.on("response", (r) => { if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`); });
  await page.goto(url, { timeout: 10000, waitUntil: "load" });
  check((await page.textContent("h1", { timeout: 5000 })) === "Menu of the day", "the menu heading");
  check((await page.locator(".menu button").count()) === 3, "three menu buttons");
  const panel = page.locator("#details article[data-loaded=lazy]");
  await panel.waitFor({ timeout: 5000 });
  check((await panel.locator("h2").textContent()) === "Pumpkin soup", "the lazy panel's first item");
  await page.click("button[data-item=tart]");
  await page.waitForFunction(() => document.querySelector("#details h2")?.textContent === "Lemon tart", null, { timeout: 5000 });
  check((await page.textContent("#details .price")) === "€5.75", "the price of the clicked item");
  const weight = await page.evaluate(() => getComputedStyle(document.querySelector("#details .price")).fontWeight);
  check(weight === "600", "the lazy module's CSS applies: " + weight);
  const logo = await page.evaluate(() => {
    const img = document.querySelector("header img");
    return { src: img.getAttribute("src"), ok: img.complete && img.naturalWidth > 0 };
  });
  check(/\/assets\/logo-[0-9a-f]{8}\.svg$/.test(logo.src) && logo.ok, "the hashed logo: " + JSON.stringify(logo));
  check(problems.length === 0, problems.join(" | "));
  console.log("OK");
});
