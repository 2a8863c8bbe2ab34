// vantrel in WebAssembly against rot.js in the same node process: the time
// of a view on 200 x 200 maps (10% and 30% walls, and open ground), at
// radii 12 and 50, from 256 viewers on clear cells each.
//   - vantrel mark: FieldOfView.mark into a View, a byte per cell in
//     WebAssembly memory as rot.js's callback below sets them, then the
//     View cleared for the next viewer: the fastest way;
//   - vantrel list: FieldOfView.list, the cells in view back as a list;
//   - vantrel FOV: the rot.js-compatible class, reading the map through
//     lightPasses and calling back for each cell in view;
//   - rot.js: ROT.FOV.RecursiveShadowcasting, its fastest, with its map in
//     a typed array, the callback setting a byte per cell.
// Each figure is the median of `rounds` rounds of at least 0.2 s each.
// Usage (from web/, after npm install): npm run bench [-- rounds]
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as vantrel from '../../web/vantrel.mjs';

const web = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'web');
const ROT = createRequire(join(web, 'package.json'))('rot-js');

const rounds = Number(process.argv[2] ?? 5);
const kSide = 200;
const kViewers = 256;

// A map of `share` opaque cells, the same for every seed's run.
function randomMap(share, seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
  const cells = new Uint8Array(kSide * kSide);
  for (let i = 0; i < cells.length; ++i) cells[i] = next() < share ? 1 : 0;
  const viewers = [];
  while (viewers.length < 2 * kViewers) {
    const x = Math.floor(next() * kSide);
    const y = Math.floor(next() * kSide);
    if (cells[y * kSide + x] === 0) viewers.push(x, y);
  }
  return { cells, viewers };
}

// Nanoseconds per view of `view(x, y)` over the viewers, the median of the
// rounds.
function measure(viewers, view) {
  const times = [];
  for (let round = 0; round < rounds; ++round) {
    let views = 0;
    const start = process.hrtime.bigint();
    let elapsed = 0n;
    while (elapsed < 200_000_000n) {
      for (let v = 0; v < viewers.length; v += 2) view(viewers[v], viewers[v + 1]);
      views += viewers.length / 2;
      elapsed = process.hrtime.bigint() - start;
    }
    times.push(Number(elapsed) / views);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

const maps = [['10%', 0.1], ['30%', 0.3], ['open', 0]];
const rows = [];
for (const radius of [12, 50]) {
  const fov = new vantrel.FieldOfView(radius);
  for (const [name, share] of maps) {
    const { cells, viewers } = randomMap(share, 12345);
    const grid = new vantrel.Grid(kSide, kSide);
    grid.setAll(cells);
    const lightPasses = (x, y) =>
      x >= 0 && y >= 0 && x < kSide && y < kSide && cells[y * kSide + x] === 0;
    const seen = new Uint8Array(kSide * kSide);
    const mark = (x, y) => {
      seen[y * kSide + x] = 1;
    };
    const rot = new ROT.FOV.RecursiveShadowcasting(lightPasses, { topology: 8 });
    const compatible = new vantrel.FOV(lightPasses, { topology: 8 });
    let sink = 0;
    const view = new vantrel.View(grid);
    const markNs = measure(viewers, (x, y) => {
      fov.mark(grid, x, y, view);
      view.clear();
    });
    const listNs = measure(viewers, (x, y) => {
      sink += fov.list(grid, x, y).length;
    });
    const compatibleNs = measure(viewers, (x, y) => compatible.compute(x, y, radius, mark));
    const rotNs = measure(viewers, (x, y) => rot.compute(x, y, radius, mark));
    rows.push({ radius, name, markNs, listNs, compatibleNs, rotNs, sink });
    view.free();
    grid.free();
    compatible.free();
  }
  fov.free();
}

const cell = (value) => String(value).padStart(9);
console.log(`vantrel ${vantrel.version} (WebAssembly) against rot.js ${ROT.VERSION ?? '2'}, node ${process.versions.node}: ns per view, median of ${rounds}`);
console.log(['case', 'mark', 'list', 'FOV', 'rot.js', 'mark/rot', 'list/rot', 'FOV/rot']
  .map(cell).join(''));
for (const { radius, name, markNs, listNs, compatibleNs, rotNs } of rows) {
  console.log([`r${radius} ${name}`, markNs.toFixed(0), listNs.toFixed(0), compatibleNs.toFixed(0),
    rotNs.toFixed(0), (markNs / rotNs).toFixed(3), (listNs / rotNs).toFixed(3),
    (compatibleNs / rotNs).toFixed(3)].map(cell).join(''));
}
