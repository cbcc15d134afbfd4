// Asks the engine module for a sum and shows it on the page.
import { init } from '../pkg/orvane.js';

const output = document.getElementById('sum');

async function main() {
  const engine = await init();
  const first = 2;
  const second = 40;
  output.textContent = `${first} + ${second} = ${engine.add(first, second)}`;
}

main().catch((error) => {
  output.textContent = 'the engine did not load';
  console.error(error);
});
