import * as ns from "./a.js";
import { abc } from "./a.js";
const \u0061bc$ = 1;
export const f = () => [ns.missing ** 2, new ns.missing, ns.missing /* c */ .x, class extends ns.missing {}, abc];
function r(Promise) { const o = 1
  import("./a.js")
  ns.missing?.() }
({ a: ns.x } = {}); [ns.x] = []; for (ns.x of []);
//--
export const abc = 1;
const \u{62} = 2;
export { b as \u0061bc$ };
//--
import("./a.js");
