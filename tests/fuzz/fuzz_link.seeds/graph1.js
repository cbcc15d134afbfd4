import * as ns from "./a.js";
import d, { x as y } from "./b.js";
export const v = [ns.x, ns.q, y, d, { y }];
export default () => import("./b.js");
export * from "https://e.x/m.js";
//--
export let x = 1; export * from "./b.js"; if (x) { var z = 2 }
//--
import { v } from "./main.js";
export const x = () => <Card v={v}/>;
export default class {}
function Card() {}
