// Runs a fixed list of calls against the original packages and against our printed copies and
// compares the JSON of the results. Usage: node print_behaviour.mjs ORIGINAL_NODE_MODULES COPY_NODE_MODULES
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [originalRoot, copyRoot] = process.argv.slice(2);

async function load(root, rel) {
  return import(pathToFileURL(path.join(root, rel)).href);
}

function stable(v) {
  return JSON.stringify(v, (k, x) => {
    if (typeof x === 'function') return `[function ${x.name}]`;
    if (typeof x === 'number' && !Number.isFinite(x)) return String(x);
    if (x instanceof Map) return { map: [...x] };
    if (x instanceof Set) return { set: [...x] };
    if (typeof x === 'bigint') return `${x}n`;
    if (x === undefined) return '[undefined]';
    return x;
  });
}

async function calls(root) {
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
  r.toPairs = _.toPairs({ a: 1, b: 2 });
  r.invert = _.invertBy({ a: 1, b: 2, c: 1 });
  r.countBy = _.countBy(['one', 'two', 'three'], 'length');
  r.keyBy = _.keyBy([{ dir: 'left', code: 97 }, { dir: 'right', code: 100 }], (o) => String.fromCharCode(o.code));
  r.parseInt = _.map(['6', '08', '10'], _.parseInt);
  r.xor = _.xorBy([{ x: 1 }], [{ x: 2 }, { x: 1 }], 'x');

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

const original = await calls(originalRoot);
const copy = await calls(copyRoot);
const different = [];
for (const k of Object.keys(original)) {
  const a = stable(original[k]);
  const b = stable(copy[k]);
  if (a !== b) different.push({ call: k, original: a.slice(0, 300), printed: b.slice(0, 300) });
}
process.stdout.write(JSON.stringify({ total: Object.keys(original).length, different }));
