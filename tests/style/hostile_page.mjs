// Opens a built page in headless Chromium whose sources hold hostile class candidates next to
// "p-4 text-sky-700": the ordinary classes must still apply. Prints OK, or throws.
//   node hostile_page.mjs URL ORACLE_DIR CHROMIUM
import { check, withChromium } from "../support/chromium.mjs";

const [, , url, oracleDir, executablePath] = process.argv;
await withChromium(oracleDir, executablePath, async (context) => {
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
  check(seen.color === seen.control && seen.color !== seen.plain,
    `text-sky-700 colour: ${seen.color} vs ${seen.control}`);
  check(seen.before === '"a: b"', "before:content-['a:_b'] content: " + seen.before);
  console.log("OK");
});
