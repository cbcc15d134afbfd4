// underscore's UMD build, minified with the module goal forced, run as a classic script in a
// fresh context: the same globals and the same results as the original.
// Usage: node minify_umd.mjs ORIGINAL MINIFIED. Prints {"same": bool, "original", "minified"}.
import fs from "node:fs";
import vm from "node:vm";

function run(file) {
  const ctx = vm.createContext({});
  vm.runInContext(fs.readFileSync(file, "utf8"), ctx);
  const _ = ctx._;
  const r = {
    globals: Object.keys(ctx).sort(),
    keys: Object.keys(_).sort().length,
    map: _.map([1, 2, 3], (x) => x * 3),
    groupBy: _.groupBy(["one", "two", "three"], "length"),
    sortBy: _.sortBy([{ n: 3 }, { n: 1 }, { n: 2 }], "n"),
    template: _.template("<b><%- v %></b><% _.each(l, function(x){ %>[<%= x %>]<% }) %>")({ v: "<i>", l: [1, 2] }),
    debounced: typeof _.debounce(() => 0, 10),
    chain: _.chain([3, 1, 2]).sortBy().map((x) => x * 2).value(),
    isEqual: [_.isEqual({ a: [1, { b: 2 }] }, { a: [1, { b: 2 }] }), _.isEqual([1], [2])],
    uniq: _.uniq([1, 2, 1, 4, 1, 3]),
    flatten: _.flatten([1, [2], [3, [[4]]]]),
    zip: _.zip(["a", "b"], [1, 2], [true, false]),
    escape: _.escape("a & <b> \"c\""),
    range: _.range(0, 30, 5),
  };
  return JSON.stringify(r);
}

const original = run(process.argv[2]), minified = run(process.argv[3]);
process.stdout.write(JSON.stringify({ same: original === minified, original, minified }));
