// The hello example's runtime: instantiates the engine module and hands back its exports.
// A static build replaces the module's URL below with the module's own bytes, so the site
// needs no separate .wasm file; served unbuilt, the runtime fetches the file beside it.
const moduleSource = new URL('orvane_bg.wasm', import.meta.url);

let exportsPromise = null;

async function instantiate(source) {
  if (source instanceof URL) {
    const response = await fetch(source);
    const bytes = await response.arrayBuffer();
    return WebAssembly.instantiate(bytes);
  }
  return WebAssembly.instantiate(source);
}

export function init() {
  if (exportsPromise === null) {
    exportsPromise = instantiate(moduleSource).then((result) => result.instance.exports);
  }
  return exportsPromise;
}
