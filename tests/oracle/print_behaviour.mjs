// Runs a fixed list of calls per package against the original packages and against our printed
// or minified copies and compares the JSON of the results; every rewritten file is also loaded and
// its export names compared. Usage: node print_behaviour.mjs ORIGINAL_NODE_MODULES COPY_NODE_MODULES
// Prints {"total", "packages": {name: calls}, "different": [{call, original, copy}]}.
process.env.TZ = 'UTC';  // date-fns results are fixed dates printed in the local zone
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { createRequire, register } from 'node:module';
import { pathToFileURL } from 'node:url';

// rxjs's ES2015 and ES5 module builds have extensionless relative imports and no "type": "module", and
// underscore's ES module bundle sits in a CommonJS package; a bundler copes, node needs these hooks.
register('data:text/javascript,' + encodeURIComponent(`
  const esm = (url) => url && /\\/rxjs\\/dist\\/esm5?\\/|\\/underscore-esm(-min)?\\.js$/.test(url);
  export async function resolve(specifier, context, next) {
    if (esm(context.parentURL) && specifier.startsWith('.') && !/\\.[cm]?js$/.test(specifier)) {
      for (const tail of ['.js', '/index.js']) {
        try { return await next(specifier + tail, context); } catch {}
      }
    }
    return next(specifier, context);
  }
  export async function load(url, context, next) {
    return next(url, esm(url) ? { ...context, format: 'module' } : context);
  }`));

const [originalRoot, copyRoot] = process.argv.slice(2);
// Packages that log would spoil the JSON on standard output.
console.log = (...args) => process.stderr.write(args.join(' ') + '\n');

async function load(root, rel) {
  return import(pathToFileURL(path.join(root, rel)).href);
}

function tag(x) { return Object.prototype.toString.call(x); }

// Values from another realm (vm contexts) fail instanceof, hence the tags.
function stable(v) {
  return JSON.stringify(v, function (k, x) {
    const raw = this[k];
    // The minifier may change a function's .name, so names are left out.
    if (typeof x === 'function') return '[function]';
    if (typeof x === 'number' && !Number.isFinite(x)) return String(x);
    if (typeof x === 'number' && Object.is(x, -0)) return '-0';
    if (tag(x) === '[object Map]') return { map: [...x] };
    if (tag(x) === '[object Set]') return { set: [...x] };
    if (tag(raw) === '[object Date]') return { date: Number.isNaN(raw.getTime()) ? 'Invalid' : raw.toISOString() };
    if (ArrayBuffer.isView(x)) return { [tag(x)]: [...x] };
    if (typeof x === 'bigint') return `${x}n`;
    if (x === undefined) return '[undefined]';
    return x;
  });
}

// Runs each thunk of `table` (sync or async), keeping what it returns or throws.
async function run(r, prefix, table) {
  for (const [name, thunk] of Object.entries(table)) {
    try {
      r[`${prefix}.${name}`] = await thunk();
    } catch (e) {
      r[`${prefix}.${name}`] = { thrown: String(e && e.name), message: String(e && e.message) };
    }
  }
}

function filesUnder(dir, ext, recursive = true) {
  const out = [];
  (function walk(d) {
    for (const e of fs.readdirSync(d, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const p = path.join(d, e.name);
      if (e.isDirectory() && recursive) walk(p);
      else if (e.isFile() && p.endsWith(ext)) out.push(p);
    }
  })(dir);
  return out;
}

// Every rewritten module loads and exports the same names; CommonJS files are required.
async function exportsOf(root, dir, ext, { recursive = true, cjs = false, skip = [] } = {}) {
  const out = {};
  const require = createRequire(path.join(root, 'index.js'));
  for (const file of filesUnder(path.join(root, dir), ext, recursive)) {
    const rel = path.relative(root, file);
    if (skip.some((s) => rel.includes(s))) continue;
    try {
      out[rel] = Object.keys(cjs ? require(file) : await import(pathToFileURL(file).href)).sort().join(',');
    } catch (e) {
      out[rel] = `thrown ${e && e.name}: ${String(e && e.message).replaceAll(root, '')}`;
    }
  }
  return out;
}

// Calls every exported function of a namespace with a few fixed argument lists; functions whose
// results depend on time, chance or global settings are left out.
function sweep(ns, args, skip) {
  const out = {};
  for (const name of Object.keys(ns).sort()) {
    if (typeof ns[name] !== 'function' || skip.includes(name) || /^[A-Z]/.test(name)) continue;
    out[name] = args().map((list) => {
      try {
        return stable(ns[name](...list));
      } catch (e) {
        return `thrown ${e && e.name}`;
      }
    });
  }
  return out;
}

const collectionArgs = () => [[[3, 1, 2, 1]], [[3, 1, 2], 2], [{ a: 1, b: [2, 3] }, 'b'], ['Hello World-fooBar'],
                              [[{ a: 1 }, { a: 2, b: 3 }], 'a'], [5, 2], [[[1, [2]], [3]], (x) => x]];

async function lodashCalls(root) {
  const r = {};
  const _ = await load(root, 'lodash-es/lodash.js');
  const users = [{ user: 'barney', age: 36, active: true }, { user: 'fred', age: 40, active: false },
                 { user: 'pebbles', age: 1, active: true }];
  r.chunk = _.chunk(['a', 'b', 'c', 'd', 'e'], 2);
  r.groupBy = _.groupBy([6.1, 4.2, 6.3], Math.floor);
  r.sortBy = _.sortBy(users, ['age']);
  r.orderBy = _.orderBy(users, ['user', 'age'], ['desc', 'asc']);
  r.filter = _.filter(users, { active: true });
  r.partition = _.partition(users, (o) => o.active);
  r.uniqBy = _.uniqBy([2.1, 1.2, 2.3], Math.floor);
  r.flattenDeep = _.flattenDeep([1, [2, [3, [4]], 5]]);
  r.zipObjectDeep = _.zipObjectDeep(['a.b[0].c', 'a.b[1].d'], [1, 2]);
  r.difference = _.differenceWith([{ x: 1 }, { x: 2 }], [{ x: 1 }], _.isEqual);
  r.intersection = _.intersectionBy([2.1, 1.2], [2.3, 3.4], Math.floor);
  r.merge = _.merge({ a: [{ b: 2 }, { d: 4 }] }, { a: [{ c: 3 }, { e: 5 }] });
  r.cloneDeep = _.cloneDeep({ a: [1, { b: new Date(0) }], c: new Map([[1, 2]]) });
  r.get = _.get({ a: [{ b: { c: 3 } }] }, 'a[0].b.c');
  r.set = _.set({}, 'x[0].y.z', 5);
  r.pick = _.pick({ a: 1, b: '2', c: 3 }, ['a', 'c']);
  r.omitBy = _.omitBy({ a: 1, b: '2', c: 3 }, _.isNumber);
  r.isEqual = [_.isEqual({ a: [1, 2] }, { a: [1, 2] }), _.isEqual(NaN, NaN), _.isEqual([1], [2])];
  r.camelCase = ['Foo Bar', '--foo-bar--', '__FOO_BAR__', 'éclair au chocolat'].map(_.camelCase);
  r.kebabCase = ['Foo Bar', 'fooBar', '__FOO_BAR__'].map(_.kebabCase);
  r.template = _.template('hello <%= user %>! <% _.forEach(list, function(x) { %><li><%- x %></li><% }); %>')(
      { user: 'fred', list: ['<a>', 'b'] });
  r.escape = _.escape('fred, barney, & <pebbles>');
  r.words = _.words('fred, barney, & pebbles, 日本語 ÀÉÎ');
  r.pad = [_.pad('abc', 8, '_-'), _.padStart('abc', 6), _.truncate('hi-diddly-ho there, neighborino', { length: 24, separator: /,? +/ })];
  r.range = [_.range(-4), _.range(0, 20, 5), _.rangeRight(1, 4, 0)];
  r.sum = [_.sumBy(users, 'age'), _.meanBy(users, 'age'), _.maxBy(users, 'age'), _.round(4.006, 2)];
  let count = 0;
  const memo = _.memoize((n) => { count++; return n * 2; });
  r.memoize = [memo(2), memo(2), memo(3), count];
  const curried = _.curry((a, b, c) => [a, b, c]);
  r.curry = [curried(1)(2)(3), curried(1, 2)(3), curried(1)(_.placeholder ?? curried.placeholder, 3)(2)];
  r.flow = _.flow([_.add, (n) => n * n])(1, 2);
  r.chain = _.chain(users).sortBy('age').map((o) => `${o.user} is ${o.age}`).head().value();
  r.debounceType = typeof _.debounce(() => 0, 10).cancel;
  r.sweep = sweep(_, collectionArgs, ['now', 'random', 'shuffle', 'sample', 'sampleSize', 'uniqueId', 'debounce',
                                        'throttle', 'delay', 'defer', 'mixin', 'noConflict', 'runInContext']);
  r.toPairs = _.toPairs({ a: 1, b: 2 });
  r.invert = _.invertBy({ a: 1, b: 2, c: 1 });
  r.countBy = _.countBy(['one', 'two', 'three'], 'length');
  r.keyBy = _.keyBy([{ dir: 'left', code: 97 }, { dir: 'right', code: 100 }], (o) => String.fromCharCode(o.code));
  r.parseInt = _.map(['6', '08', '10'], _.parseInt);
  r.xor = _.xorBy([{ x: 1 }], [{ x: 2 }, { x: 1 }], 'x');

  return r;
}

async function preactCalls(root) {
  const r = {};
  const preact = await load(root, 'preact/dist/preact.mjs');
  const hooks = await load(root, 'preact/hooks/dist/hooks.mjs');
  const { render } = await load(root, 'preact-render-to-string/dist/index.mjs');
  const h = preact.h;
  function Counter({ start }) {
    const [n] = hooks.useState(start);
    const doubled = hooks.useMemo(() => n * 2, [n]);
    const ref = hooks.useRef('ref');
    return h('p', { class: 'c', 'data-n': n }, `n=${n} doubled=${doubled} ${ref.current}`);
  }
  const Ctx = preact.createContext('default');
  function Reader() { return h('i', null, hooks.useContext(Ctx)); }
  r.render = render(h('div', { id: 'root', style: { color: 'red', fontSize: 12 } },
      h(Counter, { start: 21 }), h(preact.Fragment, null, h('b', null, 'x & <y>'), null, false, 0),
      h(Ctx.Provider, { value: 'provided' }, h(Reader)), h(Reader),
      h('input', { disabled: true, value: 'v' }), [1, 2].map((k) => h('li', { key: k }, k))));
  r.isValidElement = [preact.isValidElement(h('a')), preact.isValidElement({})];
  r.cloneElement = render(preact.cloneElement(h('a', { href: 'x' }, 'one'), { title: 't' }, 'two'));
  r.toChildArray = preact.toChildArray([h('a'), [h('b'), 'c'], null]).length;

  return r;
}

async function threeCalls(root) {
  const r = {};
  const THREE = await load(root, 'three/build/three.module.js');
  const v = new THREE.Vector3(1, 2, 3);
  r.vector = [v.clone().normalize().toArray(), v.clone().cross(new THREE.Vector3(0, 1, 0)).toArray(),
              v.length(), v.clone().applyAxisAngle(new THREE.Vector3(0, 0, 1), Math.PI / 3).toArray()];
  const m = new THREE.Matrix4().makeRotationFromEuler(new THREE.Euler(0.1, 0.2, 0.3, 'XYZ'));
  m.setPosition(4, 5, 6);
  r.matrix = [m.elements, m.clone().invert().elements, m.determinant()];
  const q = new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(1, 1, 0).normalize(), 1.2);
  r.quaternion = [q.toArray(), q.clone().slerp(new THREE.Quaternion(), 0.25).toArray(),
                  new THREE.Euler().setFromQuaternion(q).toArray()];
  const c = new THREE.Color('#ff8800');
  r.color = [c.getHexString(), c.getHSL({}), new THREE.Color().setHSL(0.3, 0.5, 0.4).getHex(),
             c.clone().lerp(new THREE.Color(0x0000ff), 0.5).getStyle()];
  const box = new THREE.Box3().setFromPoints([new THREE.Vector3(-1, 0, 2), new THREE.Vector3(3, -2, 1)]);
  r.box = [box.min.toArray(), box.max.toArray(), box.getCenter(new THREE.Vector3()).toArray()];
  const geo = new THREE.BoxGeometry(1, 2, 3, 2, 2, 2);
  geo.computeBoundingSphere();
  r.geometry = [geo.attributes.position.count, geo.index.count, geo.boundingSphere.radius];
  r.mathUtils = [THREE.MathUtils.clamp(5, 0, 3), THREE.MathUtils.lerp(0, 10, 0.3), THREE.MathUtils.degToRad(90),
                 THREE.MathUtils.euclideanModulo(-3, 5)];
  return r;
}

// d3-array: statistics, bisect, group, bin and the set and sequence helpers.
function d3Calls(d3) {
  const nums = [3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4];
  const rows = [{ name: 'jim', amount: 34, date: '11/12/2015' }, { name: 'carl', amount: 120.11, date: '11/12/2015' },
                { name: 'stacy', amount: 12.01, date: '01/04/2016' }, { name: 'stacy', amount: 34.05, date: '01/04/2016' },
                { name: 'jim', amount: 5, date: '01/04/2016' }];
  let seed = 1;
  const lcg = () => ((seed = (seed * 1664525 + 1013904223) % 4294967296) / 4294967296);
  return {
    sortAscending: () => [...nums].sort(d3.ascending),
    sortDescending: () => [...nums].sort(d3.descending),
    minMax: () => [d3.min(nums), d3.max(nums), d3.min(rows, (d) => d.amount), d3.max([]), d3.min(['b', 'a', 'c'])],
    extent: () => [d3.extent(nums), d3.extent(rows, (d) => d.name)],
    sum: () => [d3.sum(nums), d3.sum(rows, (d) => d.amount), d3.fsum([0.1, 0.2, 0.3, -0.6])],
    mean: () => [d3.mean(nums), d3.median(nums), d3.medianIndex ? d3.medianIndex(nums) : null, d3.mode(nums)],
    quantile: () => [0, 0.25, 0.5, 0.75, 1].map((p) => d3.quantile(nums, p)),
    quantileSorted: () => d3.quantileSorted([...nums].sort(d3.ascending), 0.3),
    quantileIndex: () => (d3.quantileIndex ? d3.quantileIndex(nums, 0.7) : null),
    variance: () => [d3.variance(nums), d3.deviation(nums), d3.variance([1])],
    cumsum: () => [...d3.cumsum(nums)],
    fcumsum: () => [...d3.fcumsum([1, 1e-14, -1])],
    adder: () => { const a = new d3.Adder(); for (const x of [1e20, 1, -1e20]) a.add(x); return [a.valueOf(), +a]; },
    rank: () => [...d3.rank(nums)],
    least: () => [d3.least(rows, (a, b) => a.amount - b.amount), d3.greatest(rows, (d) => d.amount),
                  d3.leastIndex(nums), d3.greatestIndex(nums), d3.minIndex(nums), d3.maxIndex(nums)],
    scan: () => (d3.scan ? d3.scan(nums) : null),
    bisect: () => { const s = [1, 2, 2, 3, 5, 8]; return [d3.bisectLeft(s, 2), d3.bisectRight(s, 2), d3.bisect(s, 4),
                                                         d3.bisectCenter(s, 4.1), d3.bisectLeft(s, 9)]; },
    bisector: () => { const b = d3.bisector((d) => d.amount); const s = [...rows].sort((x, y) => x.amount - y.amount);
                      return [b.left(s, 34), b.right(s, 34), b.center(s, 30), d3.bisector((a, x) => a.amount - x).left(s, 100)]; },
    group: () => d3.group(rows, (d) => d.name, (d) => d.date),
    groups: () => d3.groups(rows, (d) => d.name),
    rollup: () => d3.rollup(rows, (v) => d3.sum(v, (d) => d.amount), (d) => d.date),
    rollups: () => d3.rollups(rows, (v) => v.length, (d) => d.name, (d) => d.date),
    index: () => d3.index(rows.slice(0, 3), (d) => d.name),
    indexes: () => d3.indexes(rows.slice(0, 3), (d) => d.name),
    flatGroup: () => d3.flatGroup(rows, (d) => d.name, (d) => d.date).map(([a, b, v]) => [a, b, v.length]),
    flatRollup: () => d3.flatRollup(rows, (v) => v.length, (d) => d.date),
    groupSort: () => d3.groupSort(rows, (g) => d3.median(g, (d) => d.amount), (d) => d.name),
    count: () => [d3.count([1, null, NaN, '2', undefined, 3]), d3.count(rows, (d) => d.amount > 20)],
    bin: () => d3.bin()(nums).map((b) => [b.x0, b.x1, b.length]),
    binThresholds: () => d3.bin().domain([0, 10]).thresholds(4)(nums).map((b) => [b.x0, b.x1, [...b]]),
    binValue: () => d3.bin().value((d) => d.amount).thresholds([10, 50, 100])(rows).map((b) => [b.x0, b.x1, b.length]),
    thresholds: () => [d3.thresholdSturges(nums), d3.thresholdScott(nums, 1, 9), d3.thresholdFreedmanDiaconis(nums, 1, 9)],
    ticks: () => [d3.ticks(0, 1, 10), d3.ticks(-3.7, 112, 7), d3.ticks(1, 0, 5), d3.ticks(0.001, 0.002, 3)],
    tickStep: () => [d3.tickIncrement(0, 1, 10), d3.tickIncrement(0, 1000, 7), d3.tickStep(1, 9, 5), d3.tickStep(0, 1e-3, 4)],
    nice: () => [d3.nice(0.12, 0.97, 10), d3.nice(-113, 947, 5)],
    range: () => [d3.range(5), d3.range(0, 1, 0.2), d3.range(10, 0, -3), d3.range(0, 1, 1 / 49).length],
    shuffle: () => { seed = 1; return d3.shuffler(lcg)([1, 2, 3, 4, 5, 6, 7, 8]); },
    permute: () => [d3.permute(['a', 'b', 'c'], [2, 0, 1]), d3.permute({ x: 1, y: 2 }, ['y', 'x'])],
    pairs: () => [d3.pairs([1, 2, 3, 4]), d3.pairs([1, 2, 4], (a, b) => b - a)],
    cross: () => [d3.cross([1, 2], ['x', 'y']), d3.cross([1, 2], [3, 4], (a, b) => a * b)],
    zip: () => [d3.zip([1, 2], [3, 4, 5]), d3.transpose([[1, 2, 3], [4, 5, 6]])],
    merge: () => d3.merge([[1], [2, 3], [], [4]]),
    sets: () => [d3.union([0, 2, 1, 0], [1, 3]), d3.intersection([0, 2, 1, 0], [1, 3]), d3.difference([0, 1, 2, 0], [1]),
                 d3.disjoint([1, 3], [2, 4]), d3.subset([1, 3], [1, 2, 3]), d3.superset([1, 2, 3], [2])],
    iterables: () => [d3.every(nums, (x) => x > 0), d3.some(nums, (x) => x > 8), d3.filter(new Set(nums), (x) => x & 1),
                      d3.map(new Set(nums), (x) => x * 2), d3.reduce(nums, (p, x) => p + x), d3.reverse(new Set([1, 2, 3])),
                      d3.sort(new Set([3, 1, 2])), d3.sort(rows, (d) => d.amount).map((d) => d.name)],
    internMap: () => { const m = new d3.InternMap([[new Date(0), 'a'], [new Date(0), 'b'], [new Date(1), 'c']]);
                       return [m.size, m.get(new Date(0)), [...m.keys()].map(Number), m.has(new Date(1))]; },
    internSet: () => { const s = new d3.InternSet([new Date(5), new Date(5), new Date(7)]); s.delete(new Date(7)); return [s.size, [...s].map(Number)]; },
    blur: () => [d3.blur([0, 0, 0, 10, 0, 0, 0], 1), d3.blur2({ data: [0, 0, 0, 0, 9, 0, 0, 0, 0], width: 3 }, 1).data],
    quickselect: () => { const a = [...nums]; d3.quickselect(a, 7); return [a[7], d3.max(a.slice(0, 7)) <= a[7]]; },
  };
}

// date-fns: format, parse and arithmetic on fixed dates, with a few locales and the fp forms.
function dateCalls(D, L, fp) {
  const d = new Date(Date.UTC(2021, 1, 28, 13, 45, 30, 123));
  const e = new Date(Date.UTC(2024, 6, 4, 0, 0, 5));
  const ref = new Date(Date.UTC(2024, 0, 1));
  return {
    format: () => ['yyyy-MM-dd HH:mm:ss.SSS', 'PPPPpppp', 'EEEE do MMMM yyyy', 'QQQ qqqq', "'week' w I R Y",
                   'h:mm a B', 'Do', 'T t', 'LLLLL eeeee cccccc', 'G GGGG u D'].map((f) =>
      D.format(d, f, { useAdditionalDayOfYearTokens: true, useAdditionalWeekYearTokens: true })),
    formatLocales: () => [L.de, L.fr, L.ja, L.ru, L.ar, L.zhCN, L.enGB, L.es].map((locale) => D.format(e, 'PPPP p', { locale })),
    formatISO: () => [D.formatISO(d), D.formatISO(d, { representation: 'date' }), D.formatISO9075(d), D.formatRFC3339(d, { fractionDigits: 3 }),
                      D.formatRFC7231(d), D.lightFormat(d, 'yyyy-MM-dd HH:mm')],
    formatDistance: () => [D.formatDistance(d, e), D.formatDistance(e, d, { addSuffix: true }), D.formatDistanceStrict(d, e, { unit: 'day' }),
                           D.formatDistance(d, D.addSeconds(d, 25), { includeSeconds: true, locale: L.de })],
    formatRelative: () => [D.formatRelative(D.subDays(ref, 3), ref), D.formatRelative(D.addDays(ref, 1), ref, { locale: L.fr })],
    formatDuration: () => [D.formatDuration({ years: 2, months: 9, weeks: 1, days: 7, hours: 5 }),
                           D.formatDuration({ months: 9, days: 2 }, { format: ['months'], locale: L.ru }), D.formatISODuration({ years: 1, minutes: 3 })],
    parse: () => [D.parse('02/11/2014', 'MM/dd/yyyy', ref), D.parse('28 février 2021 à 13:45', "d MMMM yyyy 'à' HH:mm", ref, { locale: L.fr }),
                  D.parse('2021-W08-7', "RRRR-'W'II-i", ref), D.parse('nonsense', 'yyyy', ref), D.parse('10:30 PM', 'h:mm a', ref)],
    parseISO: () => [D.parseISO('2021-02-28T13:45:30.123Z'), D.parseISO('2014-W02-7'), D.parseISO('+002021-02-11', { additionalDigits: 2 }),
                     D.parseJSON('2021-02-28T13:45:30.123+00:00'), D.parseISO('2021-13-01')],
    isMatch: () => [D.isMatch('02/11/2014', 'MM/dd/yyyy'), D.isMatch('31/02/2014', 'dd/MM/yyyy'), D.isValid(new Date(NaN))],
    add: () => [D.add(d, { years: 1, months: 2, weeks: 1, days: 3, hours: 4, minutes: 5, seconds: 6 }), D.addMonths(d, 12),
                D.addBusinessDays(d, 10), D.addQuarters(d, -1), D.addISOWeekYears(d, 1), D.addMilliseconds(d, 877)],
    sub: () => [D.sub(e, { months: 5, days: 40 }), D.subYears(new Date(Date.UTC(2024, 1, 29)), 1), D.subBusinessDays(e, 3)],
    differences: () => [D.differenceInDays(e, d), D.differenceInBusinessDays(e, d), D.differenceInCalendarWeeks(e, d),
                        D.differenceInMonths(e, d), D.differenceInCalendarISOWeekYears(e, d), D.differenceInHours(e, d, { roundingMethod: 'ceil' }),
                        D.differenceInQuarters(e, d), D.differenceInYears(e, d), D.differenceInMinutes(d, e)],
    intervals: () => [D.eachDayOfInterval({ start: d, end: D.addDays(d, 3) }), D.eachWeekOfInterval({ start: d, end: D.addDays(d, 20) }, { weekStartsOn: 1 }),
                      D.eachMonthOfInterval({ start: d, end: e }).length, D.eachQuarterOfInterval({ start: d, end: e }).length,
                      D.eachWeekendOfMonth(e).map((x) => x.getUTCDate()), D.eachHourOfInterval({ start: d, end: D.addHours(d, 3) }, { step: 2 })],
    intervalTests: () => [D.isWithinInterval(d, { start: ref, end: e }), D.areIntervalsOverlapping({ start: d, end: e }, { start: ref, end: D.addYears(e, 1) }),
                          D.getOverlappingDaysInIntervals({ start: d, end: e }, { start: ref, end: D.addYears(e, 1) }), D.intervalToDuration({ start: d, end: e })],
    startEnd: () => [D.startOfWeek(d), D.startOfWeek(d, { weekStartsOn: 1 }), D.endOfMonth(d), D.startOfISOWeek(d), D.endOfQuarter(d),
                     D.startOfYear(d), D.endOfDay(d), D.startOfHour(d), D.lastDayOfQuarter(e), D.startOfDecade(d)],
    getters: () => [D.getISOWeek(d), D.getWeek(d, { locale: L.enGB }), D.getWeekOfMonth(d), D.getDayOfYear(d), D.getDaysInMonth(d),
                    D.isLeapYear(e), D.getQuarter(e), D.getISOWeeksInYear(d), D.getUnixTime(d), D.getWeekYear(d, { weekStartsOn: 1, firstWeekContainsDate: 4 })],
    setters: () => [D.set(d, { year: 2000, month: 0, date: 31 }), D.setDay(d, 1), D.setISODay(d, 7), D.setQuarter(d, 4), D.setWeek(d, 1),
                    D.setDayOfYear(d, 300), D.setMonth(new Date(Date.UTC(2021, 0, 31)), 1)],
    neighbours: () => [D.nextMonday(d), D.previousFriday(d), D.nextDay(d, 3), D.closestTo(d, [ref, e, new Date(Date.UTC(2020, 0, 1))]),
                       D.closestIndexTo(d, [ref, e]), D.max([d, e, ref]), D.min([d, e, ref])],
    compare: () => [[e, d, ref].sort(D.compareAsc), [e, d, ref].sort(D.compareDesc), D.isSameWeek(d, D.addDays(d, 1)),
                    D.isSameISOWeek(d, D.addDays(d, 1)), D.isBefore(d, e), D.isEqual(d, new Date(d.getTime())), D.isWeekend(d)],
    rounding: () => [D.roundToNearestMinutes(d, { nearestTo: 15 }), D.roundToNearestHours(d, { roundingMethod: 'floor' }),
                     D.clamp(e, { start: d, end: ref })],
    units: () => [D.milliseconds({ days: 1, hours: 2 }), D.daysToWeeks(15), D.hoursToMinutes(2.5), D.secondsToMilliseconds(3),
                  D.fromUnixTime(1e9), D.monthsToQuarters(7), D.minutesToHours(179)],
    constructors: () => [D.toDate(0), D.constructFrom(d, 5), D.constructNow ? typeof D.constructNow(d) : null, D.interval(e, d, { assertPositive: false })],
    fp: () => [fp.addDays(3)(d), fp.format('yyyy QQQ')(d), fp.formatWithOptions({ locale: L.de })('PPPP')(e),
               fp.differenceInDays(d)(e), fp.parse(ref)('yyyy-MM-dd')('2020-05-06')],
    localeNames: () => Object.keys(L).length,
    // Every locale formats, measures distances and relative days, and parses its own output.
    everyLocale: () => Object.keys(L).sort().map((k) => {
      const locale = L[k];
      const text = D.format(e, 'PPPPpppp', { locale });
      return [k, text, D.formatDistance(d, e, { locale }), D.formatDistanceStrict(e, d, { locale, addSuffix: true }),
              D.formatRelative(D.subDays(ref, 2), ref, { locale }), D.formatDuration({ years: 1, days: 2 }, { locale }),
              D.parse(D.format(e, 'PPP', { locale }), 'PPP', ref, { locale }), D.format(e, 'do MMMM EEEE QQQQ', { locale })];
    }),
    sweep: () => sweep(D, () => [[d, e], [d, 3], [d], [e, { weekStartsOn: 1 }], ['2021-02-28', 'yyyy-MM-dd', d], [e, d, { locale: L.de }]],
                       Object.keys(D).filter((n) => /Now|Today|Tomorrow|Yesterday|^isThis|^isPast|^isFuture|^setDefault/.test(n))),
    localeWords: () => [L.de.localize.month(2), L.ja.localize.day(3, { width: 'short' }), L.ar.formatLong.date({ width: 'full' }),
                        L.ru.formatDistance('xDays', 5, {}), L.fr.match.ordinalNumber ? typeof L.fr.match.ordinalNumber : null],
  };
}

// rxjs: pipelines over synchronous sources, collected synchronously (plus the two promise helpers).
function rxCalls(R) {
  const collect = (source) => {
    const out = [];
    source.subscribe({ next: (v) => out.push(v), error: (e) => out.push(`error ${e && e.name}: ${e && e.message}`),
                       complete: () => out.push('complete') });
    return out;
  };
  const { of, from, range, pipe } = R;
  return {
    mapFilter: () => collect(of(1, 2, 3, 4, 5).pipe(R.map((x) => x * 10), R.filter((x) => x % 20 !== 0))),
    scan: () => collect(range(1, 6).pipe(R.scan((acc, x) => acc + x, 0))),
    reduce: () => collect(from([3, 4, 5]).pipe(R.reduce((acc, x) => acc * x, 1))),
    take: () => [collect(range(0, 100).pipe(R.take(3))), collect(range(0, 10).pipe(R.takeWhile((x) => x < 4, true))),
                 collect(range(0, 10).pipe(R.takeLast(2)))],
    skip: () => [collect(range(0, 6).pipe(R.skip(4))), collect(range(0, 6).pipe(R.skipWhile((x) => x < 3))),
                 collect(range(0, 6).pipe(R.skipLast(4)))],
    firstLast: () => [collect(of(5, 6).pipe(R.first())), collect(of(5, 6).pipe(R.last())), collect(R.EMPTY.pipe(R.first())),
                      collect(of(1, 2).pipe(R.single())), collect(of(1).pipe(R.elementAt(3)))],
    mergeMap: () => collect(of(1, 2, 3).pipe(R.mergeMap((x) => of(x, x * x)))),
    concatMap: () => collect(of('a', 'b').pipe(R.concatMap((x) => range(1, 2).pipe(R.map((i) => x + i))))),
    switchMap: () => collect(of(1, 2).pipe(R.switchMap((x) => of(x * 100, x * 100 + 1)))),
    exhaustMap: () => collect(of(1, 2).pipe(R.exhaustMap((x) => of(x, -x)))),
    flatten: () => [collect(of(of(1), of(2, 3)).pipe(R.mergeAll())), collect(of(from([1, 2]), of(3)).pipe(R.concatAll()))],
    combineLatest: () => [collect(R.combineLatest([of(1, 2), of('a', 'b')])), collect(R.combineLatest({ x: of(1), y: of(2, 3) }))],
    zip: () => [collect(R.zip(of(1, 2, 3), of('a', 'b'))), collect(of(1, 2).pipe(R.zipWith(of(true, false))))],
    forkJoin: () => [collect(R.forkJoin([of(1, 2), from([3, 4])])), collect(R.forkJoin({ a: of('x'), b: range(0, 3) }))],
    mergeConcat: () => [collect(R.merge(of(1, 2), of(3))), collect(R.concat(of(1), R.EMPTY, of(2, 3))),
                        collect(of(1).pipe(R.mergeWith(of(2)), R.concatWith(of(3))))],
    race: () => collect(R.race(of('first'), of('second'))),
    startEnd: () => collect(of(2).pipe(R.startWith(0, 1), R.endWith(3))),
    distinct: () => [collect(of(1, 1, 2, 1, 3, 3).pipe(R.distinctUntilChanged())), collect(of(1, 2, 1, 3, 2).pipe(R.distinct())),
                     collect(from([{ k: 1 }, { k: 1 }, { k: 2 }]).pipe(R.distinctUntilKeyChanged('k'), R.map((o) => o.k)))],
    pairwise: () => collect(range(0, 5).pipe(R.pairwise())),
    buffer: () => [collect(range(0, 7).pipe(R.bufferCount(3))), collect(range(0, 7).pipe(R.bufferCount(2, 3)))],
    window: () => collect(range(0, 5).pipe(R.windowCount(2), R.mergeMap((w) => w.pipe(R.toArray())))),
    groupBy: () => collect(range(0, 9).pipe(R.groupBy((x) => x % 3), R.mergeMap((g) => g.pipe(R.toArray(), R.map((a) => [g.key, a]))))),
    aggregates: () => [collect(range(1, 5).pipe(R.count())), collect(of(3, 9, 2).pipe(R.max())), collect(of(3, 9, 2).pipe(R.min())),
                       collect(of(2, 4).pipe(R.every((x) => x % 2 === 0))), collect(of(1, 5, 7).pipe(R.find((x) => x > 3))),
                       collect(of(1, 5, 7).pipe(R.findIndex((x) => x > 3))), collect(R.EMPTY.pipe(R.isEmpty())),
                       collect(R.EMPTY.pipe(R.defaultIfEmpty('none')))],
    catchError: () => [collect(R.throwError(() => new Error('boom')).pipe(R.catchError((e) => of('caught ' + e.message)))),
                       collect(of(1, 2).pipe(R.map((x) => { if (x === 2) throw new TypeError('two'); return x; })))],
    retry: () => { let n = 0; return collect(R.defer(() => (++n < 3 ? R.throwError(() => new Error('try ' + n)) : of('ok ' + n))).pipe(R.retry(5))); },
    tapFinalize: () => { const log = []; collect(of(1, 2).pipe(R.tap((x) => log.push('tap ' + x)), R.finalize(() => log.push('final')))); return log; },
    subjects: () => {
      const s = new R.Subject(); const b = new R.BehaviorSubject(0); const rs = new R.ReplaySubject(2); const as = new R.AsyncSubject();
      const seen = [];
      s.subscribe((v) => seen.push('s' + v));
      for (const x of [1, 2, 3]) { s.next(x); b.next(x); rs.next(x); as.next(x); }
      b.subscribe((v) => seen.push('b' + v)); rs.subscribe((v) => seen.push('r' + v)); as.subscribe((v) => seen.push('a' + v));
      as.complete();
      return [seen, b.getValue(), s.observed];
    },
    share: () => { let subs = 0; const src = R.defer(() => { subs++; return of(1, 2); }).pipe(R.shareReplay(1));
                   return [collect(src), collect(src), subs]; },
    partition: () => R.partition(range(0, 6), (x) => x % 2 === 0).map(collect),
    iifDefer: () => [collect(R.iif(() => true, of('yes'), of('no'))), collect(R.defer(() => from([7, 8])))],
    generate: () => collect(R.generate({ initialState: 1, condition: (x) => x < 50, iterate: (x) => x * 3 })),
    expand: () => collect(of(1).pipe(R.expand((x) => (x < 16 ? of(x * 2) : R.EMPTY)))),
    materialize: () => [collect(of(1).pipe(R.materialize(), R.map((n) => [n.kind, n.value]))),
                        collect(of(R.Notification ? R.Notification.createNext(4) : { kind: 'N', value: 4 }, { kind: 'C' }).pipe(R.dematerialize()))],
    sequenceEqual: () => [collect(of(1, 2).pipe(R.sequenceEqual(of(1, 2)))), collect(of(1, 2).pipe(R.sequenceEqual(of(1))))],
    withLatestFrom: () => collect(of(1, 2).pipe(R.withLatestFrom(of('x', 'y')))),
    pluckMapTo: () => [collect(from([{ a: { b: 1 } }, { a: { b: 2 } }]).pipe(R.pluck('a', 'b'))), collect(of(1, 2).pipe(R.mapTo('z')))],
    ignore: () => [collect(of(1, 2).pipe(R.ignoreElements())), collect(R.NEVER.pipe(R.take(0)))],
    repeat: () => collect(of('r').pipe(R.repeat(3))),
    connectable: () => { const c = R.connectable(of(1, 2)); const seen = []; c.subscribe((x) => seen.push(x)); c.subscribe((x) => seen.push(-x));
                         c.connect(); return seen; },
    connect: () => collect(of(1, 2, 3).pipe(R.connect((shared) => R.merge(shared.pipe(R.map((x) => x * 10)), shared)))),
    queueScheduler: () => { const log = []; R.queueScheduler.schedule(() => { log.push('a'); R.queueScheduler.schedule(() => log.push('c')); log.push('b'); });
                            return [log, collect(of(1, 2).pipe(R.observeOn(R.queueScheduler))), collect(of(3).pipe(R.subscribeOn(R.queueScheduler)))]; },
    pipeHelpers: () => [pipe(R.map((x) => x + 1))(of(1)) instanceof R.Observable, R.isObservable(of()), R.identity(5),
                        typeof R.noop, collect(of(1).pipe(pipe(), R.map((x) => x * 2)))],
    observable: () => collect(new R.Observable((sub) => { sub.next('a'); sub.next('b'); sub.complete(); sub.next('late'); })),
    unsubscribe: () => { const log = []; const s = new R.Subscription(() => log.push('torn')); s.add(() => log.push('child')); s.unsubscribe();
                         return [log, s.closed]; },
    errors: () => [collect(R.EMPTY.pipe(R.last())), collect(of(1, 1).pipe(R.single())), collect(R.throwError(() => 'plain'))],
    timeoutSync: () => collect(of(1).pipe(R.timeout({ first: 1000 }), R.take(1))),
    promises: async () => [await R.firstValueFrom(range(5, 3)), await R.lastValueFrom(range(5, 3)),
                           await R.lastValueFrom(R.EMPTY, { defaultValue: 'empty' })],
    exports: () => Object.keys(R).length,
  };
}

// underscore's ES modules: the same kind of calls as on its UMD build.
function underscoreCalls(_) {
  const stooges = [{ name: 'moe', age: 40 }, { name: 'larry', age: 50 }, { name: 'curly', age: 60 }];
  return {
    collections: () => [_.map([1, 2, 3], (x) => x * 3), _.map({ a: 1, b: 2 }, (v, k) => k + v), _.reduce([1, 2, 3], (m, x) => m + x, 0),
                        _.reduceRight([[0, 1], [2, 3]], (a, b) => a.concat(b), []), _.find([1, 2, 3, 4], (x) => x % 2 === 0),
                        _.filter([1, 2, 3, 4, 5, 6], (x) => x % 2 === 0), _.reject([1, 2, 3, 4], (x) => x % 2 === 0)],
    where: () => [_.where(stooges, { age: 50 }), _.findWhere(stooges, { name: 'curly' }), _.pluck(stooges, 'name')],
    predicates: () => [_.every([2, 4, 5], (x) => x % 2 === 0), _.some([null, 0, 'yes']), _.contains([1, 2, 3], 3), _.contains('abc', 'c')],
    invoke: () => _.invoke([[5, 1, 7], [3, 2, 1]], 'sort'),
    minMax: () => [_.max(stooges, (s) => s.age), _.min([10, 5, 100, 2]), _.max([])],
    sortGroup: () => [_.sortBy(['one', 'two', 'three'], 'length'), _.groupBy([1.3, 2.1, 2.4], Math.floor), _.indexBy(stooges, 'age'),
                      _.countBy([1, 2, 3, 4, 5], (n) => (n % 2 === 0 ? 'even' : 'odd'))],
    partition: () => [_.partition([0, 1, 2, 3, 4, 5], (x) => x & 1), _.toArray({ a: 1, b: 2 }), _.size({ one: 1, two: 2 })],
    arrays: () => [_.first([5, 4, 3], 2), _.initial([5, 4, 3]), _.last([5, 4, 3]), _.rest([5, 4, 3]), _.compact([0, 1, false, 2, '', 3])],
    flatten: () => [_.flatten([1, [2], [3, [[4]]]]), _.flatten([1, [2], [3, [[4]]]], true), _.flatten([1, [2, [3]]], 1)],
    setOps: () => [_.without([1, 2, 1, 0, 3], 0, 1), _.union([1, 2, 3], [101, 2, 1, 10]), _.intersection([1, 2, 3], [101, 2, 1]),
                   _.difference([1, 2, 3, 4, 5], [5, 2, 10]), _.uniq([1, 2, 1, 4, 1, 3]), _.uniq([1, 1, 2, 2, 3], true)],
    zip: () => [_.zip(['a', 'b'], [1, 2], [true, false]), _.unzip([['a', 1], ['b', 2]]), _.object(['a', 'b'], [1, 2]), _.chunk([1, 2, 3, 4, 5], 2)],
    indexes: () => [_.indexOf([1, 2, 3, 2], 2), _.lastIndexOf([1, 2, 3, 2], 2), _.sortedIndex([10, 20, 30], 25),
                    _.findIndex([4, 6, 8], (x) => x > 5), _.findLastIndex([4, 6, 8], (x) => x > 5), _.indexOf([NaN], NaN)],
    range: () => [_.range(10), _.range(1, 11), _.range(0, 30, 5), _.range(0, -10, -1), _.range(0)],
    functions: () => { const f = _.bind(function (g) { return g + ': ' + this.name; }, { name: 'moe' }); const sub = _.partial((a, b) => b - a, 5);
                       const sub2 = _.partial((a, b) => b - a, _, 5); return [f('hi'), sub(20), sub2(20)]; },
    memoOnce: () => { let n = 0; const m = _.memoize((x) => { n++; return x * 2; }); const o = _.once(() => ++n);
                      return [m(2), m(2), m(3), o(), o(), n]; },
    afterBefore: () => { const log = []; const a = _.after(2, () => log.push('after')); const b = _.before(3, () => log.push('before'));
                         for (let i = 0; i < 4; i++) { a(); b(); } return log; },
    compose: () => [_.compose((x) => x + '!', (x) => 'hi: ' + x)('moe'), _.filter([1, 2, 3], _.negate((x) => x % 2))],
    objects: () => [_.keys({ one: 1, two: 2 }), _.values({ one: 1, two: 2 }), _.mapObject({ a: 1, b: 2 }, (v) => v + 5), _.pairs({ a: 1, b: 2 }),
                    _.invert({ Moe: 'Moses', Larry: 'Louis' })],
    allKeys: () => { function P() { this.own = 1; } P.prototype.inherited = 2; return [_.allKeys(new P()), _.keys(new P())]; },
    extend: () => [_.extend({ a: 1 }, { b: 2 }, { a: 3 }), _.extendOwn({}, Object.create({ x: 1 })), _.defaults({ a: 1 }, { a: 2, b: 3 }),
                   _.pick({ a: 1, b: 2, c: 3 }, 'a', 'c'), _.omit({ a: 1, b: 2, c: 3 }, (v) => v > 1), _.pick({ a: 1, b: 2 }, (v, k) => k === 'b')],
    cloneCreate: () => { const c = _.clone({ a: [1] }); const o = _.create({ greet() { return 'hi'; } }, { x: 1 }); return [c, o.greet(), o.x]; },
    propertyAccess: () => [_.has({ a: { b: 1 } }, ['a', 'b']), _.get({ a: [{ b: 5 }] }, ['a', 0, 'b']), _.get({}, 'x', 'dflt'),
                           _.property(['a', 'b'])({ a: { b: 7 } }), _.propertyOf({ k: 'v' })('k'), _.result({ f() { return 4; } }, 'f')],
    matcher: () => [_.filter(stooges, _.matcher({ age: 40 })), _.isMatch({ a: 1, b: 2 }, { a: 1 })],
    isEqual: () => [_.isEqual({ a: [1, { b: 2 }] }, { a: [1, { b: 2 }] }), _.isEqual([1], [2]), _.isEqual(new Date(5), new Date(5)),
                    _.isEqual(/a/g, /a/i), _.isEqual(NaN, NaN), _.isEqual(0, -0)],
    types: () => [_.isEmpty({}), _.isEmpty([1]), _.isArray([]), _.isObject(() => 0), _.isArguments((function () { return arguments; })()),
                  _.isFunction(_.map), _.isString(''), _.isNumber(NaN), _.isFinite(Infinity), _.isBoolean(false), _.isDate(new Date()),
                  _.isRegExp(/x/), _.isError(new Error()), _.isSymbol(Symbol.iterator), _.isMap(new Map()), _.isWeakSet(new WeakSet()),
                  _.isArrayBuffer(new ArrayBuffer(2)), _.isTypedArray(new Uint8Array(1)), _.isDataView(new DataView(new ArrayBuffer(1))),
                  _.isNaN(NaN), _.isNull(null), _.isUndefined(undefined), _.isElement({})],
    utility: () => [_.times(3, (i) => i * i), _.identity(4), _.constant('c')(), _.noop(), _.uniqueId('id_'), _.uniqueId()],
    escape: () => [_.escape('a & <b> "c" \'d\' `e`'), _.unescape('&lt;p&gt; &amp;amp; &#x27;'), _.escape(null)],
    template: () => [_.template('<b><%- v %></b><% _.each(l, function(x){ %>[<%= x %>]<% }) %>')({ v: '<i>', l: [1, 2] }),
                     _.template('<%= data.x %>', { variable: 'data' })({ x: 'var' }),
                     _.template('{{ a }}', { interpolate: /\{\{(.+?)\}\}/g })({ a: 'mustache' })],
    chain: () => [_.chain([3, 1, 2]).sortBy().map((x) => x * 2).value(), _([1, 2, 3]).chain().filter((x) => x > 1).first().value(),
                  _.chain(stooges).sortBy('age').map((s) => s.name + ' is ' + s.age).first().value(), _([1, 2]).map((x) => -x)],
    mixin: () => { _.mixin({ capitalize: (s) => s.charAt(0).toUpperCase() + s.slice(1) }); return [_.capitalize('fabio'), _('moe').capitalize()]; },
    functionsList: () => _.functions(_).length,
    sampleShape: () => [typeof _.sample, _.shuffle([1]), _.sample([9]), _.sample([], 2)],
    debounced: () => [typeof _.debounce(() => 0, 10), typeof _.throttle(() => 0, 10).cancel, typeof _.delay, typeof _.defer],
    iteratee: () => [_.map(stooges, 'age'), _.map([[1, 2], [3]], 0), _.iteratee({ age: 40 })(stooges[0])],
    each: () => { const out = []; _.each({ a: 1, b: 2 }, (v, k) => out.push(k + v)); _.each([5, 6], (v, i) => out.push(i * v)); return out; },
    bindAll: () => { const o = { n: 'b', f() { return this.n; } }; _.bindAll(o, 'f'); const f = o.f; return f(); },
    wrap: () => _.wrap((n) => 'hi ' + n, (fn, n) => '<' + fn(n) + '>')('moe'),
    restArguments: () => _.restArguments((a, rest) => [a, rest])(1, 2, 3),
    tap: () => { const seen = []; return [_.chain([1, 2]).tap((a) => seen.push(a.length)).map((x) => x * 3).value(), seen]; },
    now: () => typeof _.now(),
    sweep: () => sweep(_, collectionArgs, ['now', 'random', 'shuffle', 'sample', 'uniqueId', 'debounce', 'throttle', 'delay',
                                           'defer', 'mixin', 'noConflict']),
    version: () => _.VERSION,
  };
}

async function calls(root) {
  const r = {};
  const packages = {};
  const add = async (name, produce) => {
    const before = Object.keys(r).length;
    const part = await produce();
    for (const [k, v] of Object.entries(part)) r[`${name}.${k}`] = v;
    packages[name] = (packages[name] ?? 0) + Object.keys(r).length - before;
  };
  const table = async (name, calls) => {
    const before = Object.keys(r).length;
    await run(r, name, calls);
    packages[name] = (packages[name] ?? 0) + Object.keys(r).length - before;
  };
  await add('lodash-es', () => lodashCalls(root));
  await add('preact', () => preactCalls(root));
  await add('three', () => threeCalls(root));

  for (const file of ['d3-array.mjs', 'd3-array.min.mjs']) await table(`d3-array/${file}`, d3Calls(await load(root, `d3-array/dist/${file}`)));
  // The UMD builds run as classic scripts and define the global d3.
  for (const file of ['d3-array.js', 'd3-array.min.js']) {
    const context = vm.createContext({});
    vm.runInContext(fs.readFileSync(path.join(root, 'd3-array/dist', file), 'utf8'), context);
    await table(`d3-array/${file}`, { globals: () => Object.keys(context).sort(), ...d3Calls(context.d3) });
  }
  const D = await load(root, 'date-fns/index.js');
  await table('date-fns', dateCalls(D, await load(root, 'date-fns/locale.js'), await load(root, 'date-fns/fp.js')));
  await table('rxjs/esm', rxCalls(await load(root, 'rxjs/dist/esm/index.js')));
  await table('rxjs/esm/operators', { keys: async () => Object.keys(await load(root, 'rxjs/dist/esm/operators/index.js')).sort() });
  const require = createRequire(path.join(root, 'index.js'));
  await table('rxjs/cjs', rxCalls(require(path.join(root, 'rxjs/dist/cjs/index.js'))));
  await table('underscore/modules', underscoreCalls((await load(root, 'underscore/modules/index-all.js')).default));

  // The other builds of the same packages: modules, CommonJS and classic scripts.
  const script = (file) => {
    const context = vm.createContext({ setTimeout, clearTimeout, setInterval, clearInterval });
    vm.runInContext(fs.readFileSync(path.join(root, file), 'utf8'), context);
    return context;
  };
  await table('rxjs/esm5', rxCalls(await load(root, 'rxjs/dist/esm5/index.js')));
  for (const file of ['rxjs.umd.js', 'rxjs.umd.min.js']) await table(`rxjs/${file}`, rxCalls(script(`rxjs/dist/bundles/${file}`).rxjs));
  await table('date-fns/cjs', dateCalls(require(path.join(root, 'date-fns/index.cjs')), require(path.join(root, 'date-fns/locale.cjs')),
                                        require(path.join(root, 'date-fns/fp.cjs'))));
  for (const file of ['underscore-esm.js', 'underscore-esm-min.js'])
    await table(`underscore/${file}`, underscoreCalls((await load(root, `underscore/${file}`)).default));
  await table('underscore/underscore-node.cjs', underscoreCalls(require(path.join(root, 'underscore/underscore-node.cjs'))));
  for (const file of ['underscore.js', 'underscore-umd.js', 'underscore-min.js', 'underscore-umd-min.js'])
    await table(`underscore/${file}`, underscoreCalls(script(`underscore/${file}`)._));

  // Every rewritten module loads and keeps its export names.
  await table('exports', {
    'lodash-es': () => exportsOf(root, 'lodash-es', '.js', { recursive: false }),
    'preact': () => exportsOf(root, 'preact', '.mjs'),
    'three': () => exportsOf(root, 'three/build', '.js'),
    'date-fns': () => exportsOf(root, 'date-fns', '.js', { skip: ['cdn', '_lib/test.js'] }),
    'rxjs/esm': () => exportsOf(root, 'rxjs/dist/esm', '.js'),
    'rxjs/cjs': () => exportsOf(root, 'rxjs/dist/cjs', '.js', { cjs: true }),
    'rxjs/esm5': () => exportsOf(root, 'rxjs/dist/esm5', '.js'),
    'date-fns/cjs': () => exportsOf(root, 'date-fns', '.cjs', { cjs: true, skip: ['cdn', '_lib/test.cjs'] }),
    'underscore/modules': () => exportsOf(root, 'underscore/modules', '.js'),
  });
  return { r, packages };
}

// The first place two JSON texts of results differ, as a path and both values.
function firstDifference(a, b, where = '') {
  if (typeof a === 'object' && typeof b === 'object' && a && b) {
    for (const k of new Set([...Object.keys(a), ...Object.keys(b)])) {
      if (JSON.stringify(a[k]) !== JSON.stringify(b[k])) return firstDifference(a[k], b[k], `${where}/${k}`);
    }
  }
  return { at: where, original: JSON.stringify(a)?.slice(0, 300), copy: JSON.stringify(b)?.slice(0, 300) };
}

const original = await calls(originalRoot);
const copy = await calls(copyRoot);
const different = [];
for (const k of Object.keys(original.r)) {
  const a = stable(original.r[k]);
  const b = stable(copy.r[k]);
  if (a !== b) different.push({ call: k, ...firstDifference(JSON.parse(a), JSON.parse(b ?? 'null')) });
}
process.stdout.write(JSON.stringify({ total: Object.keys(original.r).length, packages: original.packages, different }));
