// The views by their definitions, for the tests to compare against: each
// line of a table turned by the 8 symmetries of the square and walked from
// the viewer, up to the first opaque cell or the map's edge; the facing
// walls, the symmetric view and cones added as the library defines them.
// (The same definitions as the C++ suite's reference views.)

// A map of `share` opaque cells from a seed: { width, height, opaque }.
export function randomMap(width, height, share, seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
  const opaque = new Uint8Array(width * height);
  for (let i = 0; i < opaque.length; ++i) opaque[i] = next() < share ? 1 : 0;
  return { width, height, opaque };
}

const isOpaque = (map, x, y) => map.opaque[y * map.width + x] !== 0;
const onMap = (map, x, y) => x >= 0 && y >= 0 && x < map.width && y < map.height;

// The lines of a vantrel Table as arrays of [x, y].
export function linesOf(table) {
  const lines = [];
  for (let i = 0; i < table.lineCount; ++i) {
    const flat = table.line(i);
    const line = [];
    for (let c = 0; c < flat.length; c += 2) line.push([flat[c], flat[c + 1]]);
    lines.push(line);
  }
  return lines;
}

function turned([x, y], turn) {
  if (turn & 4) [x, y] = [y, x];
  if (turn & 1) x = -x;
  if (turn & 2) y = -y;
  return [x, y];
}

// The walls that face the viewer: each opaque cell next to a clear cell of
// `view` that is no farther from the viewer than it along either axis.
function withFacingWalls(view, map, [vx, vy]) {
  const out = view.slice();
  for (let y = 0; y < map.height; ++y) {
    for (let x = 0; x < map.width; ++x) {
      if (!isOpaque(map, x, y)) continue;
      for (let cy = y - 1; cy <= y + 1; ++cy) {
        for (let cx = x - 1; cx <= x + 1; ++cx) {
          if (!onMap(map, cx, cy) || isOpaque(map, cx, cy) || view[cy * map.width + cx] === 0) {
            continue;
          }
          if (Math.abs(cx - vx) <= Math.abs(x - vx) && Math.abs(cy - vy) <= Math.abs(y - vy)) {
            out[y * map.width + x] = 1;
          }
        }
      }
    }
  }
  return out;
}

// Whether (dx, dy) lies in a cone { direction, width }, by its angle.
export function inCone(cone, dx, dy) {
  if (cone.width >= 360 || (dx === 0 && dy === 0)) return true;
  const angle = (Math.atan2(dy, dx) * 180) / Math.PI;
  let off = (angle - (cone.direction % 360)) % 360;
  if (off > 180) off -= 360;
  if (off < -180) off += 360;
  return Math.abs(off) <= cone.width / 2 + 1e-6;
}

// The view from `viewer` ([x, y]) as a byte per cell, with options
// { walls, symmetric, cone } as FieldOfView takes them.
export function referenceView(lines, map, viewer, options = {}) {
  const { walls = 'seen', symmetric = false, cone } = options;
  const [vx, vy] = viewer;
  const plain = (from, lit) => {
    const view = new Uint8Array(map.width * map.height);
    view[from[1] * map.width + from[0]] = 1;
    for (const line of lines) {
      for (let turn = 0; turn < 8; ++turn) {
        for (const cell of line) {
          const [dx, dy] = turned(cell, turn);
          const x = from[0] + dx;
          const y = from[1] + dy;
          if (!onMap(map, x, y)) break;
          if (isOpaque(map, x, y)) {
            if (lit) view[y * map.width + x] = 1;
            break;
          }
          view[y * map.width + x] = 1;
        }
      }
    }
    return view;
  };
  let view = plain(viewer, walls !== 'unseen');
  if (symmetric) {
    // A clear cell stays when it sees the viewer too.
    for (let y = 0; y < map.height; ++y) {
      for (let x = 0; x < map.width; ++x) {
        const at = y * map.width + x;
        if (view[at] === 0 || isOpaque(map, x, y) || (x === vx && y === vy)) continue;
        if (plain([x, y], true)[vy * map.width + vx] === 0) view[at] = 0;
      }
    }
  }
  if (cone !== undefined) {
    for (let y = 0; y < map.height; ++y) {
      for (let x = 0; x < map.width; ++x) {
        if (!inCone(cone, x - vx, y - vy)) view[y * map.width + x] = 0;
      }
    }
  }
  if (walls === 'facing') view = withFacingWalls(view, map, viewer);
  return view;
}
