// The vantrel demo: a map to draw walls on, viewers to place and drag, and
// a fog of war of units wandering the map, each view computed by the
// library in WebAssembly as the page draws it.
//
// window.vantrelDemo.shown() returns what the last frame drew: the map, the
// options it passed to the library and the bytes it coloured, so that the
// page test can hold them against the library's own views.

const kWidth = 64;
const kHeight = 40;
const kLargestRadius = 40;
const kCellCss = 14;      // a cell's side in CSS pixels, before the page scales the canvas
const kTimings = 60;      // the measures averaged for the cost per view, a second's frames
const kMeasureMs = 1;     // the least time a measure takes, for a coarse clock
const kStepFrames = 5;    // a unit steps once in this many frames
const kHallRow = 20;      // the first row of the sample map's great hall, where the units set out
const kDirections = [[1, 0], [1, 1], [0, 1], [-1, 1], [-1, 0], [-1, -1], [0, -1], [1, -1]];

const $ = (id) => document.getElementById(id);

let vantrel;
try {
  vantrel = await import('../vantrel.mjs');
} catch (error) {
  $('version').textContent = 'The WebAssembly module did not load.';
  $('hint').textContent = 'Build it first (cd web && node scripts/build.mjs), then run ' +
    'python3 -m http.server at the top of the repository and open http://localhost:8000/web/demo/. ' +
    `(${error.message})`;
  throw error;
}
const { Grid, Sight, FogOfWar, version } = vantrel;

// ---- The map ---------------------------------------------------------------

// Rooms and corridors carved from rock: a pillared hall to the north-west, a
// narrow corridor through a small chamber to a divided room to the
// north-east, and below them a great hall with a colonnade and a walled
// inner room.
function sampleMap() {
  const cells = new Uint8Array(kWidth * kHeight).fill(1);
  const put = (x, y, opaque) => { cells[y * kWidth + x] = opaque; };
  const carve = (x0, y0, x1, y1) => {
    for (let y = y0; y <= y1; ++y) for (let x = x0; x <= x1; ++x) put(x, y, 0);
  };
  const wall = (x0, y0, x1, y1) => {
    for (let y = y0; y <= y1; ++y) for (let x = x0; x <= x1; ++x) put(x, y, 1);
  };

  carve(2, 2, 20, 13);                               // the pillared hall
  for (const x of [5, 9, 13, 17]) for (const y of [5, 10]) put(x, y, 1);
  carve(21, 7, 41, 7);                               // the corridor east
  carve(28, 4, 34, 10);                              // its chamber
  put(31, 7, 1);
  carve(42, 2, 61, 15);                              // the divided room
  wall(51, 2, 51, 8);
  wall(45, 11, 48, 11);
  wall(45, 12, 45, 13);
  wall(56, 10, 57, 11);
  put(58, 5, 1);
  carve(11, 14, 11, 19);                             // the stairs down
  carve(56, 16, 56, 19);
  carve(2, 20, 61, 37);                              // the great hall
  for (const x of [6, 12, 18, 24, 30]) {
    wall(x, 24, x + 1, 25);
    wall(x, 32, x + 1, 33);
  }
  wall(45, 24, 58, 24);                              // its inner room
  wall(45, 34, 58, 34);
  wall(45, 24, 45, 34);
  wall(58, 24, 58, 34);
  put(45, 29, 0);
  put(52, 24, 0);
  put(52, 34, 0);
  wall(50, 28, 53, 30);
  return cells;
}

const grid = new Grid(kWidth, kHeight);
const sight = new Sight(kLargestRadius);
// The map as the page reads it; every change goes to the Grid as well.
const cells = sampleMap();
grid.setAll(cells);

function setCell(x, y, opaque) {
  const k = y * kWidth + x;
  if (cells[k] === opaque) return;
  cells[k] = opaque;
  grid.set(x, y, opaque === 1);
  // A cell cleared is room for the units that found none.
  if (opaque === 0) placeUnits();
  redraw();
}

// A new map; the units it walls in are placed anew, from rows `fromRow` down.
function setMap(next, fromRow = 0) {
  cells.set(next);
  grid.setAll(cells);
  unwallUnits();
  placeUnits(fromRow);
  redraw();
}

// ---- State -----------------------------------------------------------------

const state = {
  show: 'viewers',          // 'viewers' or 'fog'
  tool: 'walls',            // what the mouse draws: 'walls' or 'viewers'
  radii: { viewers: 14, fog: 6 },   // each show keeps its own radius
  walls: 'facing',
  symmetric: false,
  cone: { on: false, direction: 270, width: 90 },
  viewers: [{ x: 21, y: 28 }, { x: 11, y: 8 }],
  selected: 0,              // an index of viewers, or -1
  units: 200,               // the units asked for; fewer are placed while the map has no room
  paused: false,
};

const radius = () => state.radii[state.show];

// "1 cell", "2 cells".
const counted = (n, noun) => `${n} ${noun}${n === 1 ? '' : 's'}`;

// The options of the library's views, as the page passes them.
function viewOptions() {
  const options = { walls: state.walls, symmetric: state.symmetric };
  if (state.show === 'viewers' && state.cone.on) {
    options.cone = { direction: state.cone.direction, width: state.cone.width };
  }
  return options;
}

// ---- The cost per view -------------------------------------------------------

const timings = [];

function recordTiming(microseconds) {
  timings.push(microseconds);
  if (timings.length > kTimings) timings.shift();
}

function averageTiming() {
  if (timings.length === 0) return null;
  return timings.reduce((sum, t) => sum + t, 0) / timings.length;
}

function formatMicroseconds(us) {
  if (us === null) return '–';
  return `${us < 10 ? us.toFixed(2) : us.toFixed(1)} µs per view`;
}

// ---- Fog of war --------------------------------------------------------------

// A small seeded generator, so that the units wander the same way each time.
function generator(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const random = generator(20240611);

let fog = new FogOfWar(grid);
let units = new Int32Array(0);   // x, y pairs, as FogOfWar.update takes them
let headings = new Uint8Array(0);
let tick = 0;

const opaqueAt = (x, y) => x < 0 || y < 0 || x >= kWidth || y >= kHeight || cells[y * kWidth + x] === 1;

// Brings the units placed to state.units: the first are kept, and new ones
// set out from the clear cells of rows `fromRow` down (from anywhere when
// those have none). A map with no clear cell takes no new unit: they are
// placed by a later call, once a cell is cleared.
function placeUnits(fromRow = 0) {
  const placed = units.length / 2;
  if (placed === state.units) return;
  if (placed > state.units) {
    units = units.slice(0, 2 * state.units);
    headings = headings.slice(0, state.units);
    return;
  }
  let clear = [];
  for (let k = fromRow * kWidth; k < cells.length; ++k) if (cells[k] === 0) clear.push(k);
  if (clear.length === 0 && fromRow > 0) {
    for (let k = 0; k < cells.length; ++k) if (cells[k] === 0) clear.push(k);
  }
  if (clear.length === 0) return;
  const next = new Int32Array(2 * state.units);
  const nextHeadings = new Uint8Array(state.units);
  next.set(units);
  nextHeadings.set(headings);
  for (let i = placed; i < state.units; ++i) {
    const k = clear[Math.floor(random() * clear.length)];
    next[2 * i] = k % kWidth;
    next[2 * i + 1] = Math.floor(k / kWidth);
    nextHeadings[i] = Math.floor(random() * 8);
  }
  units = next;
  headings = nextHeadings;
}

// Takes away the units that stand on walls, for placeUnits to place anew.
function unwallUnits() {
  const kept = [];
  for (let i = 0; i < headings.length; ++i) {
    if (cells[units[2 * i + 1] * kWidth + units[2 * i]] === 0) kept.push(i);
  }
  if (kept.length === headings.length) return;
  units = Int32Array.from(kept.flatMap((i) => [units[2 * i], units[2 * i + 1]]));
  headings = Uint8Array.from(kept, (i) => headings[i]);
}

// A unit may step onto a clear cell, and not between two walls that meet at
// a corner.
function canStep(x, y, d) {
  const [dx, dy] = kDirections[d];
  if (opaqueAt(x + dx, y + dy)) return false;
  return dx === 0 || dy === 0 || !(opaqueAt(x + dx, y) && opaqueAt(x, y + dy));
}

// Each unit keeps its heading, turns now and then, and picks a free one when
// it meets a wall.
function moveUnits() {
  ++tick;
  for (let i = 0; i < headings.length; ++i) {
    if ((tick + i) % kStepFrames !== 0) continue;
    const x = units[2 * i];
    const y = units[2 * i + 1];
    let d = headings[i];
    if (random() < 0.15) d = (d + (random() < 0.5 ? 1 : 7)) % 8;
    if (!canStep(x, y, d)) {
      const free = [];
      for (let e = 0; e < 8; ++e) if (canStep(x, y, e)) free.push(e);
      if (free.length === 0) continue;
      d = free[Math.floor(random() * free.length)];
    }
    headings[i] = d;
    units[2 * i] = x + kDirections[d][0];
    units[2 * i + 1] = y + kDirections[d][1];
  }
}

// ---- Drawing -----------------------------------------------------------------

const canvas = $('map');
const context = canvas.getContext('2d', { alpha: false });
const cellPixels = Math.max(4, Math.round(kCellCss * (window.devicePixelRatio || 1)));
canvas.width = kWidth * cellPixels;
canvas.height = kHeight * cellPixels;
const gap = cellPixels >= 8 ? 1 : 0;

const css = getComputedStyle(document.documentElement);
const colour = (name) => css.getPropertyValue(`--${name}`).trim();
const palette = Object.fromEntries(['grid', 'floor', 'wall', 'view-floor', 'view-wall', 'other-floor',
  'other-wall', 'explored-floor', 'explored-wall', 'selected', 'viewer', 'unit']
  .map((name) => [name, colour(name)]));

const size = kWidth * kHeight;
const selectedView = new Uint8Array(size);   // the selected viewer's view
const othersView = new Uint8Array(size);     // any other viewer's
const scratch = new Uint8Array(size);
const visible = new Uint8Array(size);
const explored = new Uint8Array(size);

function drawCells(kindOf) {
  context.fillStyle = palette.grid;
  context.fillRect(0, 0, canvas.width, canvas.height);
  let current = '';
  for (let y = 0; y < kHeight; ++y) {
    for (let x = 0; x < kWidth; ++x) {
      const fill = palette[kindOf(y * kWidth + x)];
      if (fill !== current) {
        context.fillStyle = fill;
        current = fill;
      }
      context.fillRect(x * cellPixels, y * cellPixels, cellPixels - gap, cellPixels - gap);
    }
  }
}

// A round mark of radius `reach` cells at the centre of cell (x, y). Marks
// keep within 0.42 of a cell of the centre, clear of the cell's corners.
function drawMark(x, y, reach, fill, ring) {
  const cx = (x + 0.5) * cellPixels - gap / 2;
  const cy = (y + 0.5) * cellPixels - gap / 2;
  context.beginPath();
  context.arc(cx, cy, reach * cellPixels, 0, 2 * Math.PI);
  context.fillStyle = fill;
  context.fill();
  if (ring !== null) {
    context.lineWidth = Math.max(1, cellPixels / 10);
    context.strokeStyle = ring;
    context.stroke();
  }
}

function drawViewer(viewer, selected) {
  drawMark(viewer.x, viewer.y, 0.3, selected ? palette.selected : palette.viewer,
    selected ? '#ffffff' : palette.grid);
  if (state.cone.on) {
    const angle = state.cone.direction * Math.PI / 180;
    const cx = (viewer.x + 0.5) * cellPixels - gap / 2;
    const cy = (viewer.y + 0.5) * cellPixels - gap / 2;
    const reach = 0.42 * cellPixels - 1;
    context.beginPath();
    context.moveTo(cx, cy);
    context.lineTo(cx + reach * Math.cos(angle), cy + reach * Math.sin(angle));
    context.lineWidth = Math.max(1, cellPixels / 8);
    context.lineCap = 'butt';
    context.strokeStyle = '#ffffff';
    context.stroke();
  }
}

// What the last frame drew, for vantrelDemo.shown().
let shown = null;
let frames = 0;

function remember(options, views) {
  shown = {
    frame: ++frames,
    show: state.show,
    width: kWidth,
    height: kHeight,
    cells: cells.slice(),
    radius: radius(),
    options: structuredClone(options),
    viewers: state.viewers.map(({ x, y }) => ({ x, y })),
    selected: state.selected,
    ...views,
  };
}

function drawViewers() {
  const fov = sight.fieldOfView(radius());
  const options = viewOptions();
  selectedView.fill(0);
  othersView.fill(0);
  state.viewers.forEach((viewer, i) => {
    if (i === state.selected) {
      fov.compute(grid, viewer.x, viewer.y, options, selectedView);
    } else {
      fov.compute(grid, viewer.x, viewer.y, options, scratch);
      for (let k = 0; k < size; ++k) othersView[k] |= scratch[k];
    }
  });

  drawCells((k) => {
    const wall = cells[k] === 1;
    if (selectedView[k]) return wall ? 'view-wall' : 'view-floor';
    if (othersView[k]) return wall ? 'other-wall' : 'other-floor';
    return wall ? 'wall' : 'floor';
  });
  state.viewers.forEach((viewer, i) => { if (i !== state.selected) drawViewer(viewer, false); });
  if (state.selected >= 0) drawViewer(state.viewers[state.selected], true);

  let count = 0;
  for (let k = 0; k < size; ++k) count += selectedView[k];
  $('remove-viewer').disabled = state.selected < 0;
  $('in-view').textContent = state.selected >= 0
    ? `${counted(count, 'cell')} in the selected viewer's view, radius ${radius()}; ` +
      counted(state.viewers.length, 'viewer')
    : 'No viewer: choose Viewers above and click the map.';
  remember(options, { inView: selectedView.slice(), othersView: othersView.slice() });
}

// The cost of the viewers' views: the same views again, as many times as a
// measure needs. The views drawn are not timed, as a single view takes less
// than the browser's clock can tell.
function measureViews() {
  if (state.viewers.length === 0) {
    $('per-view').textContent = formatMicroseconds(null);
    return;
  }
  const fov = sight.fieldOfView(radius());
  const options = viewOptions();
  const start = performance.now();
  let views = 0;
  let elapsed;
  do {
    for (const viewer of state.viewers) fov.compute(grid, viewer.x, viewer.y, options, scratch);
    views += state.viewers.length;
    elapsed = performance.now() - start;
  } while (elapsed < kMeasureMs);
  recordTiming(elapsed * 1000 / views);
  $('per-view').textContent = formatMicroseconds(averageTiming());
}

function drawFog(step) {
  if (step) moveUnits();
  const fov = sight.fieldOfView(radius());
  const options = viewOptions();
  fog.clearVisible();
  const start = performance.now();
  fog.update(fov, units, options);
  const elapsed = performance.now() - start;
  if (step && units.length > 0) recordTiming(elapsed * 1000 / (units.length / 2));
  fog.visible(visible);
  fog.explored(explored);

  drawCells((k) => {
    const wall = cells[k] === 1;
    if (visible[k]) return wall ? 'view-wall' : 'view-floor';
    if (explored[k]) return wall ? 'explored-wall' : 'explored-floor';
    return wall ? 'wall' : 'floor';
  });
  for (let i = 0; i < units.length; i += 2) drawMark(units[i], units[i + 1], 0.2, palette.unit, null);

  let seen = 0;
  let known = 0;
  for (let k = 0; k < size; ++k) {
    seen += visible[k];
    known += explored[k];
  }
  const placed = units.length / 2;
  $('per-view').textContent = formatMicroseconds(averageTiming());
  $('in-view').textContent = `${counted(placed, 'unit')} ${placed === 1 ? 'sees' : 'see'} ` +
    `${counted(seen, 'cell')}; ${known} of ${size} explored${state.paused ? ' (paused)' : ''}`;
  const unplaced = $('units-unplaced');
  unplaced.hidden = placed === state.units;
  unplaced.textContent = placed === 0
    ? 'No unit placed: the map has no clear cell. They set out once a cell is cleared.'
    : `Only ${placed} placed: the map has no clear cell for more. ` +
      'The rest set out once a cell is cleared.';
  remember(options, { units: units.slice(), visible: visible.slice(), explored: explored.slice() });
}

let dirty = true;
let measuresLeft = 0;   // the viewers' views are measured for a while after each change
function redraw() {
  dirty = true;
  measuresLeft = kTimings;
}

// A change of what a view is: the costs measured before were of other views.
function viewChanged() {
  timings.length = 0;
  redraw();
}

function frame() {
  requestAnimationFrame(frame);
  const running = state.show === 'fog' && !state.paused;
  try {
    if (state.show === 'fog') {
      if (dirty || running) drawFog(running);
    } else {
      if (dirty) drawViewers();
      if (measuresLeft > 0) {
        --measuresLeft;
        measureViews();
      }
    }
    dirty = false;
  } catch (error) {
    dirty = false;
    $('hint').textContent = `The library failed: ${error.message}`;
    throw error;
  }
}

// ---- The mouse and touch -----------------------------------------------------

function cellAt(event) {
  const box = canvas.getBoundingClientRect();
  const x = Math.floor((event.clientX - box.left) / box.width * kWidth);
  const y = Math.floor((event.clientY - box.top) / box.height * kHeight);
  return { x: Math.min(kWidth - 1, Math.max(0, x)), y: Math.min(kHeight - 1, Math.max(0, y)) };
}

// The cells from a to b, both included, a line of them with no gap however
// far the pointer moved between two events.
function* cellsBetween(a, b) {
  const dx = Math.abs(b.x - a.x);
  const dy = Math.abs(b.y - a.y);
  const sx = Math.sign(b.x - a.x);
  const sy = Math.sign(b.y - a.y);
  let { x, y } = a;
  let error = dx - dy;
  for (;;) {
    yield { x, y };
    if (x === b.x && y === b.y) return;
    const twice = 2 * error;
    if (twice > -dy) { error -= dy; x += sx; }
    if (twice < dx) { error += dx; y += sy; }
  }
}

const viewerAt = (cell) => state.viewers.findLastIndex((v) => v.x === cell.x && v.y === cell.y);

function activeTool() {
  return state.show === 'fog' ? 'walls' : state.tool;
}

function removeViewer(index) {
  if (index < 0) return;
  // A viewer being dragged would be another once the indices shift.
  if (drag !== null && 'viewer' in drag) endDrag();
  state.viewers.splice(index, 1);
  if (state.selected === index) state.selected = state.viewers.length - 1;
  else if (state.selected > index) --state.selected;
  redraw();
}

let drag = null;   // { walls: 0 or 1, last, pointer } or { viewer: index, pointer }

canvas.addEventListener('contextmenu', (event) => event.preventDefault());

canvas.addEventListener('pointerdown', (event) => {
  if (!event.isPrimary || (event.button !== 0 && event.button !== 2)) return;
  event.preventDefault();
  const cell = cellAt(event);
  if (activeTool() === 'walls') {
    // Drawing or erasing, as the first cell was clear or a wall; the right
    // button always erases.
    const opaque = event.button === 2 ? 0 : 1 - cells[cell.y * kWidth + cell.x];
    drag = { walls: opaque, last: cell, pointer: event.pointerId };
    setCell(cell.x, cell.y, opaque);
  } else {
    const index = viewerAt(cell);
    if (event.button === 2) {
      removeViewer(index);
      return;
    }
    if (index >= 0) {
      state.selected = index;
    } else {
      state.viewers.push(cell);
      state.selected = state.viewers.length - 1;
    }
    drag = { viewer: state.selected, pointer: event.pointerId };
    canvas.classList.add('dragging');
    redraw();
  }
  canvas.setPointerCapture(event.pointerId);
});

canvas.addEventListener('pointermove', (event) => {
  if (drag === null || !event.isPrimary) return;
  const cell = cellAt(event);
  if ('walls' in drag) {
    for (const { x, y } of cellsBetween(drag.last, cell)) setCell(x, y, drag.walls);
    drag.last = cell;
  } else {
    const viewer = state.viewers[drag.viewer];
    if (viewer !== undefined && (viewer.x !== cell.x || viewer.y !== cell.y)) {
      viewer.x = cell.x;
      viewer.y = cell.y;
      redraw();
    }
  }
});

// The end of a drag: the pointer let go, or the show, the tool or the viewer
// dragged changed under it.
function endDrag() {
  if (drag !== null && canvas.hasPointerCapture(drag.pointer)) canvas.releasePointerCapture(drag.pointer);
  drag = null;
  canvas.classList.remove('dragging');
}
canvas.addEventListener('pointerup', endDrag);
canvas.addEventListener('pointercancel', endDrag);

// ---- Controls ----------------------------------------------------------------

const hints = {
  walls: 'Drag on the map to draw walls; start on a wall to erase them, or drag with the right button.',
  viewers: 'Click the map to place a viewer, drag one to move it, right-click one to remove it. ' +
    'The selected viewer (red) sees the bright cells.',
  fog: 'Units wander the map: what any of them sees is lit, what they have seen stays explored. ' +
    'Drag on the map to draw walls.',
};

function showControls() {
  document.body.classList.toggle('show-fog', state.show === 'fog');
  document.body.classList.toggle('show-viewers', state.show === 'viewers');
  $(`show-${state.show}`).checked = true;
  $(`tool-${activeTool()}`).checked = true;
  $('tool-viewers').disabled = state.show === 'fog';
  canvas.classList.toggle('viewers-tool', activeTool() === 'viewers');
  $('hint').textContent = hints[state.show === 'fog' ? 'fog' : state.tool];
  $('radius').value = radius();
  $('radius-value').textContent = radius();
  $('walls').value = state.walls;
  $('symmetric').checked = state.symmetric;
  $('cone').checked = state.cone.on;
  document.querySelector('.cone').classList.toggle('off', !state.cone.on);
  $('direction').value = state.cone.direction;
  $('direction-value').textContent = `${state.cone.direction}°`;
  $('width').value = state.cone.width;
  $('width-value').textContent = `${state.cone.width}°`;
  $('units').value = state.units;
  $('units-value').textContent = state.units;
  $('pause').textContent = state.paused ? 'Resume' : 'Pause';
  $('remove-viewer').disabled = state.selected < 0;
}

function change(update) {
  update();
  showControls();
  viewChanged();
}

function setShow(show) {
  endDrag();
  change(() => { state.show = show; });
}

function setTool(tool) {
  if (state.show === 'fog' || tool === state.tool) return;
  endDrag();
  state.tool = tool;
  showControls();
}

for (const input of document.querySelectorAll('input[name="show"]')) {
  input.addEventListener('change', () => setShow(input.value));
}
for (const input of document.querySelectorAll('input[name="tool"]')) {
  input.addEventListener('change', () => setTool(input.value));
}
$('radius').addEventListener('input', () => change(() => {
  state.radii[state.show] = Number($('radius').value);
}));
$('walls').addEventListener('change', () => change(() => { state.walls = $('walls').value; }));
$('symmetric').addEventListener('change', () => change(() => { state.symmetric = $('symmetric').checked; }));
$('cone').addEventListener('change', () => change(() => { state.cone.on = $('cone').checked; }));
// Turning a cone's slider looks through the cone.
$('direction').addEventListener('input', () => change(() => {
  state.cone.direction = Number($('direction').value);
  state.cone.on = true;
}));
$('width').addEventListener('input', () => change(() => {
  state.cone.width = Number($('width').value);
  state.cone.on = true;
}));
$('units').addEventListener('input', () => change(() => {
  state.units = Number($('units').value);
  placeUnits();
}));
$('pause').addEventListener('click', () => change(() => { state.paused = !state.paused; }));
$('reset-explored').addEventListener('click', () => {
  fog.free();
  fog = new FogOfWar(grid);
  redraw();
});
$('sample-map').addEventListener('click', () => setMap(sampleMap(), kHallRow));
$('clear-map').addEventListener('click', () => setMap(new Uint8Array(size)));
$('remove-viewer').addEventListener('click', () => {
  removeViewer(state.selected);
  showControls();
});

window.addEventListener('keydown', (event) => {
  if (event.ctrlKey || event.metaKey || event.altKey || event.target instanceof HTMLSelectElement) return;
  switch (event.key) {
    case 'w': case 'W': setTool('walls'); break;
    case 'v': case 'V': setTool('viewers'); break;
    case 'f': case 'F': setShow(state.show === 'fog' ? 'viewers' : 'fog'); break;
    case ' ':
      if (state.show !== 'fog' || event.target instanceof HTMLInputElement ||
          event.target instanceof HTMLButtonElement) return;
      change(() => { state.paused = !state.paused; });
      break;
    case 'Delete': case 'Backspace':
      if (state.show !== 'viewers') return;
      removeViewer(state.selected);
      showControls();
      break;
    default: return;
  }
  event.preventDefault();
});

// ---- Start -----------------------------------------------------------------

// WebAssembly compiles each function when first called, and compiles it
// again, faster, once it has run a while: the first views would cost many
// times what the next ones do. The views of each option and a fog of war
// are run for a while first, so that the costs shown are the steady ones.
function warmUp() {
  const fov = sight.fieldOfView(state.radii.viewers);
  const [{ x, y }] = state.viewers;
  const start = performance.now();
  while (performance.now() - start < 60) {
    for (const walls of ['seen', 'unseen', 'facing']) {
      for (const symmetric of [false, true]) {
        fov.compute(grid, x, y, { walls, symmetric }, scratch);
        fov.compute(grid, x, y, { walls, symmetric, cone: { direction: 45, width: 90 } }, scratch);
      }
    }
  }
  const trial = new FogOfWar(grid);
  for (let i = 0; i < 20; ++i) trial.update(sight.fieldOfView(state.radii.fog), units, { walls: 'facing' });
  trial.free();
}

placeUnits(kHallRow);
warmUp();
showControls();
$('version').textContent = `libvantrel ${version} in WebAssembly · ${kWidth} × ${kHeight} cells`;
requestAnimationFrame(frame);

// For the page test: what the page is, and what its last frame drew.
window.vantrelDemo = {
  ready: true,
  version,
  grid,
  state,
  width: kWidth,
  height: kHeight,
  /** The last frame: the map's cells, the radius and options it passed to
   * the library, the viewers, and the bytes it coloured: `inView` (the
   * selected viewer's view) and `othersView` when showing viewers, `units`,
   * `visible` and `explored` when showing the fog of war. Plain arrays. */
  shown() {
    if (shown === null) return null;
    const plain = {};
    for (const [key, value] of Object.entries(shown)) {
      plain[key] = ArrayBuffer.isView(value) ? Array.from(value) : value;
    }
    return plain;
  },
};
