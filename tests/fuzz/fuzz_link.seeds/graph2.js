export const go = () => import("./a.js");
//--
import { b } from "./b.js"; let a = 1, c; const { q } = {}; class K {} export { a, b, c, q, K }; export default 42;
//--
import { a } from "./a.js"; export const b = () => a; for (var i = 0;;) break;
