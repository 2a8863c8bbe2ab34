// The views of the WebAssembly build against their definitions, in every
// mode, through every call that gives them: compute, list, sees, Sight,
// fog of war and the rot.js-compatible FOV.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as vantrel from '../vantrel.mjs';
import { inCone, linesOf, randomMap, referenceView } from './reference.mjs';

const kModes = [
  {},
  { walls: 'unseen' },
  { walls: 'facing' },
  { symmetric: true },
  { symmetric: true, walls: 'facing' },
  { cone: { direction: 0, width: 90 } },
  { cone: { direction: 270, width: 90 }, walls: 'facing' },
  { cone: { direction: 45, width: 1 } },
  { cone: { direction: 200, width: 359 }, walls: 'unseen' },
  { cone: { direction: 100, width: 180 }, symmetric: true, walls: 'facing' },
];

function gridOf(map) {
  const grid = new vantrel.Grid(map.width, map.height);
  grid.setAll(map.opaque);
  return grid;
}

// Clear cells of the map, corners and edges among them, and a few inside.
function viewersOf(map, count) {
  const viewers = [];
  const clear = (x, y) => map.opaque[y * map.width + x] === 0;
  for (const [x, y] of [[0, 0], [map.width - 1, map.height - 1], [map.width - 1, 0]]) {
    if (clear(x, y)) viewers.push([x, y]);
  }
  for (let i = 0; viewers.length < count; i += 7) {
    const x = (i * 13) % map.width;
    const y = (i * 5) % map.height;
    if (clear(x, y)) viewers.push([x, y]);
  }
  return viewers;
}

const label = (options) => JSON.stringify(options);

test('compute, mark, list and sees give the view by its definition in every mode', () => {
  for (const [share, radius] of [[0.1, 5], [0.3, 9], [0, 3]]) {
    const map = randomMap(23, 17, share, 7 + radius);
    const grid = gridOf(map);
    const fov = new vantrel.FieldOfView(radius);
    const table = new vantrel.Table(radius);
    const lines = linesOf(table);
    const marked = new vantrel.View(grid);
    for (const options of kModes) {
      for (const viewer of viewersOf(map, 6)) {
        const [x, y] = viewer;
        const where = `${label(options)} r${radius} ${share} from (${x}, ${y})`;
        const expected = referenceView(lines, map, viewer, options);
        const view = fov.compute(grid, x, y, options);
        assert.deepEqual(view, expected, `compute ${where}`);
        fov.mark(grid, x, y, marked, options);
        assert.deepEqual(marked.bytes(), expected, `mark ${where}`);
        marked.clear();
        assert.ok(marked.bytes().every((b) => b === 0), `clear after mark ${where}`);

        const listed = fov.list(grid, x, y, options).slice();
        const fromList = new Uint8Array(map.width * map.height);
        for (let c = 0; c < listed.length; c += 2) {
          const at = listed[c + 1] * map.width + listed[c];
          assert.equal(fromList[at], 0, `list ${where}: (${listed[c]}, ${listed[c + 1]}) twice`);
          fromList[at] = 1;
        }
        assert.deepEqual(fromList, expected, `list ${where}`);
        assert.deepEqual([listed[0], listed[1]], [x, y], `list ${where}: the viewer first`);

        for (let target = 0; target < expected.length; target += 3) {
          const tx = target % map.width;
          const ty = (target - tx) / map.width;
          assert.equal(fov.sees(grid, x, y, tx, ty, options), expected[target] === 1,
            `sees (${tx}, ${ty}) ${where}`);
        }
      }
    }
    // Views marked one after another add up.
    const [a, b] = viewersOf(map, 2);
    fov.mark(grid, a[0], a[1], marked, { walls: 'facing' });
    fov.mark(grid, b[0], b[1], marked, { walls: 'facing' });
    const both = referenceView(lines, map, a, { walls: 'facing' });
    referenceView(lines, map, b, { walls: 'facing' }).forEach((v, i) => { both[i] |= v; });
    assert.deepEqual(marked.bytes(), both, 'two views marked');
    table.free();
    fov.free();
    grid.free();
  }
});

test('a view written into the caller\'s array, and views of each radius from a Sight', () => {
  const map = randomMap(30, 20, 0.15, 3);
  const grid = gridOf(map);
  const sight = new vantrel.Sight(8);
  const out = new Uint8Array(30 * 20).fill(7);
  for (const radius of [1, 4, 8]) {
    const lines = linesOf(new vantrel.Table(radius));
    for (const viewer of viewersOf(map, 4)) {
      const expected = referenceView(lines, map, viewer, { walls: 'facing' });
      assert.equal(sight.compute(grid, viewer[0], viewer[1], radius, { walls: 'facing' }, out), out);
      assert.deepEqual(out, expected);
    }
  }
  assert.equal(sight.fieldOfView(4), sight.fieldOfView(4));
  assert.equal(sight.has(8), true);
  assert.equal(sight.has(9), false);
  sight.free();
  grid.free();
});

test('fog of war is the union of its viewers\' views, and explored keeps them', () => {
  const map = randomMap(40, 25, 0.2, 11);
  const grid = gridOf(map);
  const fov = new vantrel.FieldOfView(6);
  const lines = linesOf(new vantrel.Table(6));
  const fog = new vantrel.FogOfWar(grid);
  const all = viewersOf(map, 9);
  for (const options of [{}, { walls: 'facing' }, { symmetric: true }]) {
    const union = (viewers) => {
      const view = new Uint8Array(40 * 25);
      for (const viewer of viewers) {
        referenceView(lines, map, viewer, options).forEach((b, i) => { view[i] |= b; });
      }
      return view;
    };
    fog.clearVisible();
    fog.update(fov, all.slice(0, 4).flat(), options);
    fog.clearVisible();
    fog.update(fov, Int32Array.from(all.slice(4).flat()), options);
    assert.deepEqual(fog.visible(), union(all.slice(4)), label(options));
    const explored = fog.explored();
    assert.ok(union(all).every((b, i) => b <= explored[i]), `explored ${label(options)}`);
    const [x, y] = all[5];
    assert.equal(fog.isVisible(x, y), true);
  }
  fog.free();
  fov.free();
  grid.free();
});

test('rot.js\'s FOV: the view of a map without edges, each cell asked once', () => {
  const map = randomMap(61, 61, 0.2, 5);
  // The viewer in the middle: the map's edges lie beyond the radius.
  const passes = (x, y) => {
    const mx = x + 30;
    const my = y + 30;
    return mx < 0 || my < 0 || mx >= 61 || my >= 61 || map.opaque[my * 61 + mx] === 0;
  };
  map.opaque[30 * 61 + 30] = 0;
  for (const radius of [1, 12, 25]) {
    const lines = linesOf(new vantrel.Table(radius));
    const asked = new Map();
    const fov = new vantrel.FOV((x, y) => {
      const key = `${x},${y}`;
      asked.set(key, (asked.get(key) ?? 0) + 1);
      return passes(x, y);
    }, { topology: 8 });
    for (const [method, dir, cone] of [['compute'], ['compute90', 2, { direction: 0, width: 90 }],
      ['compute180', 0, { direction: 270, width: 180 }]]) {
      asked.clear();
      const shown = new Uint8Array(61 * 61);
      const order = [];
      const callback = (x, y, r, visibility) => {
        assert.equal(r, Math.max(Math.abs(x), Math.abs(y)));
        assert.equal(visibility, 1);
        shown[(y + 30) * 61 + x + 30] += 1;
        order.push([x, y]);
      };
      if (dir === undefined) fov.compute(0, 0, radius, callback);
      else fov[method](0, 0, radius, dir, callback);
      const expected = referenceView(lines, map, [30, 30], cone ? { cone } : {});
      assert.deepEqual(shown, expected, `${method} r${radius}`);
      assert.deepEqual(order[0], [0, 0]);
      assert.ok([...asked.values()].every((n) => n === 1), `${method} r${radius}: asked twice`);
    }
    fov.free();
  }
  // A cone of the reference's is a cone of the library's.
  assert.equal(inCone({ direction: 270, width: 90 }, 0, -3), true);
});

test('rot.js\'s FOV gives each view alike, whichever way the views before it were read', () => {
  // Open ground has the whole square read first, a map of walls the cells
  // near the viewer: maps in turn take each way after each other.
  const maps = [0, 0, 0.3, 0.3, 0, 0.1, 0].map((share, i) => randomMap(41, 41, share, 90 + i));
  let map = maps[0];
  const fov = new vantrel.FOV((x, y) => {
    const mx = x + 20;
    const my = y + 20;
    return mx < 0 || my < 0 || mx >= 41 || my >= 41 || map.opaque[my * 41 + mx] === 0;
  });
  const lines = linesOf(new vantrel.Table(15));
  for (const [i, each] of maps.entries()) {
    map = each;
    map.opaque[20 * 41 + 20] = 0;
    const shown = new Uint8Array(41 * 41);
    fov.compute(0, 0, 15, (x, y) => { shown[(y + 20) * 41 + x + 20] += 1; });
    assert.deepEqual(shown, referenceView(lines, map, [20, 20]), `view ${i}`);
  }
  fov.free();
});

test('rot.js\'s FOV from a callback of its own, and after lightPasses throws', () => {
  let fail = false;
  const fov = new vantrel.FOV((x, y) => {
    if (fail && x === 2 && y === 0) throw new Error('lightPasses failed');
    return Math.abs(x) + Math.abs(y) !== 3;
  });
  const cells = (x, y, radius) => {
    const seen = [];
    fov.compute(x, y, radius, (cx, cy) => seen.push(`${cx},${cy}`));
    return seen.sort().join(' ');
  };
  const alone = cells(0, 0, 6);
  const inner = cells(1, 1, 9);
  const outer = [];
  const nested = [];
  fov.compute(0, 0, 6, (cx, cy) => {
    outer.push(`${cx},${cy}`);
    if (cx === 0 && cy === 0) nested.push(cells(1, 1, 9));
  });
  assert.equal(outer.sort().join(' '), alone);
  assert.deepEqual(nested, [inner]);
  fail = true;
  assert.throws(() => cells(0, 0, 6), /lightPasses failed/);
  fail = false;
  assert.equal(cells(0, 0, 6), alone);
  fov.free();
});
