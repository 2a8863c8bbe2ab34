// vantrel for JavaScript: the field of view on a square grid that
// precomputed lines of sight define, computed by the vantrel library
// compiled to WebAssembly. The maps live in WebAssembly memory, so that a
// view reads them where they are; the cells in view come back as a list or
// as a byte per cell of the caller's.
//
// Every object that holds WebAssembly memory (Grid, View, Table, TableFile,
// FieldOfView, Sight, FogOfWar, FOV) frees it with free(); a
// FinalizationRegistry frees what the garbage collector finds unfreed, at a
// time of its choosing. A freed object throws on use.
import loadVantrel from './dist/vantrel_wasm.mjs';

const wasm = await loadVantrel();

const kStatusCodes = ['ok', 'invalid-argument', 'table-file', 'out-of-memory', 'internal'];
const kWalls = { seen: 0, unseen: 0x1, facing: 0x4 };
const kSymmetric = 0x2;
const kCellBytes = 8;

/** A failure the library reports: `code` is 'invalid-argument', 'table-file',
 * 'out-of-memory' or 'internal'. */
export class VantrelError extends Error {
  constructor(message, code) {
    super(message);
    this.name = 'VantrelError';
    this.code = code;
  }
}

/** The version of the library, such as "1.2.0". */
export const version = wasm.UTF8ToString(wasm._vantrel_version_string());

// ---- Memory ----------------------------------------------------------------

/** The bytes of WebAssembly memory the module holds: it grows as objects
 * need it, up to 2 GiB, and never shrinks; freed objects' memory is reused. */
export function memoryBytes() {
  return wasm.HEAPU8.length;
}

// The heap's views, remade when the memory grows, which leaves the old ones
// empty (their buffer detached): read through these after any call that may
// allocate. Kept here, as a property of emscripten's Module costs a look-up
// in a dictionary.
let u8 = wasm.HEAPU8;
let i32 = wasm.HEAP32;
const heapU8 = () => (u8.length !== 0 ? u8 : (u8 = wasm.HEAPU8));
const heap32 = () => (i32.length !== 0 ? i32 : (i32 = wasm.HEAP32));

// The most the module's memory may hold.
const kMemoryLimit = 2 ** 31;

function allocate(bytes, call) {
  // Sizes are 32 bits in WebAssembly: a larger one would wrap, and is none
  // that the memory could hold anyway.
  if (!(bytes < kMemoryLimit)) {
    throw new VantrelError(`${call}: out of memory (${bytes} bytes asked for)`, 'out-of-memory');
  }
  const at = wasm._malloc(Math.max(bytes, 1));
  if (at === 0) throw new VantrelError(`${call}: out of memory`, 'out-of-memory');
  return at;
}

function allocateZeroed(bytes, call) {
  const at = allocate(bytes, call);
  heapU8().fill(0, at, at + bytes);
  return at;
}

// A few words for the C calls' results, kept for the module's life.
const results = allocate(16, 'vantrel');

// Scratch memory that grows as calls need it and is kept: JavaScript calls
// one at a time, so one of each serves every object.
class Scratch {
  constructor() {
    this.at = 0;
    this.size = 0;
  }
  get(bytes, call) {
    if (bytes > this.size) {
      const at = allocate(bytes, call);
      if (this.at !== 0) wasm._free(this.at);
      this.at = at;
      this.size = bytes;
    }
    return this.at;
  }
}
const cellScratch = new Scratch();
const symmetricScratch = new Scratch();

// Frees what the garbage collector finds that free() was not called on.
const finalizer = new FinalizationRegistry((release) => release());

// An object that owns WebAssembly memory: `release` frees it, once.
class Owner {
  constructor(kind, release) {
    this._kind = kind;
    this._release = release;
    this._freed = false;
    finalizer.register(this, release, this);
  }
  /** Frees its WebAssembly memory now; the object cannot be used after.
   * Calling it again does nothing. */
  free() {
    if (this._freed) return;
    this._freed = true;
    finalizer.unregister(this);
    this._release();
  }
  _live(call) {
    if (this._freed) throw new Error(`${call}: this ${this._kind} was freed`);
  }
}

// ---- Arguments -------------------------------------------------------------

function integer(value, name, call) {
  if (!Number.isInteger(value) || value < -0x80000000 || value > 0x7fffffff) {
    throw new TypeError(`${call}: ${name} must be a 32-bit integer, not ${String(value)}`);
  }
  return value;
}

// A cell's opacity: true or false, or a number (non-zero for true).
function flag(value, name, call) {
  if (typeof value === 'boolean') return value ? 1 : 0;
  if (typeof value === 'number' && !Number.isNaN(value)) return value !== 0 ? 1 : 0;
  throw new TypeError(`${call}: ${name} must be true or false, not ${String(value)}`);
}

// The place of cell (x, y) in a map of width x height bytes, once checked
// that it is one; `who` names the cell in the message ("the viewer ").
function cellAt(width, height, x, y, who, call) {
  integer(x, 'x', call);
  integer(y, 'y', call);
  if (x < 0 || y < 0 || x >= width || y >= height) {
    throw new RangeError(`${call}: ${who}(${x}, ${y}) is off the ${width} x ${height} map`);
  }
  return y * width + x;
}

function failure(call, status) {
  const text = wasm.UTF8ToString(wasm._vantrel_last_error());
  // The C API names its own function; the JavaScript call is named instead.
  const message = text.replace(/^vantrel_\w+: /, '');
  return new VantrelError(`${call}: ${message}`, kStatusCodes[status] ?? 'internal');
}

function check(status, call) {
  if (status !== 0) throw failure(call, status);
}

function bytesOf(data, call) {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  throw new TypeError(`${call}: the bytes must be a Uint8Array, an ArrayBuffer or a typed array`);
}

// The C options and the cone of { walls, symmetric, cone }.
function viewOptions(options, call) {
  if (options === undefined || options === null) {
    return { bits: 0, hasCone: 0, direction: 0, width: 0 };
  }
  if (typeof options !== 'object' || Array.isArray(options)) {
    throw new TypeError(`${call}: options must be an object`);
  }
  for (const key of Object.keys(options)) {
    if (key !== 'walls' && key !== 'symmetric' && key !== 'cone') {
      throw new TypeError(`${call}: '${key}' is not an option (walls, symmetric, cone)`);
    }
  }
  const { walls = 'seen', symmetric = false, cone } = options;
  if (!Object.hasOwn(kWalls, walls)) {
    throw new TypeError(`${call}: walls must be 'seen', 'unseen' or 'facing', not ${String(walls)}`);
  }
  if (typeof symmetric !== 'boolean') {
    throw new TypeError(`${call}: symmetric must be true or false, not ${String(symmetric)}`);
  }
  let hasCone = 0;
  let direction = 0;
  let width = 0;
  if (cone !== undefined && cone !== null) {
    hasCone = 1;
    if (typeof cone !== 'object') {
      throw new TypeError(`${call}: cone must be { direction, width } in degrees`);
    }
    ({ direction, width } = cone);
    if (typeof direction !== 'number' || typeof width !== 'number' ||
        Object.keys(cone).some((key) => key !== 'direction' && key !== 'width')) {
      throw new TypeError(`${call}: cone must be { direction, width } in degrees`);
    }
    if (!Number.isFinite(direction) || !(width > 0 && width <= 360)) {
      throw new RangeError(`${call}: a cone's width must be above 0 and at most 360 degrees, ` +
        `and its direction finite, not ${width} and ${direction}`);
    }
  }
  return { bits: kWalls[walls] | (symmetric ? kSymmetric : 0), hasCone, direction, width };
}

// ---- Grid ------------------------------------------------------------------

/** A map of width x height cells, each clear or opaque, held in WebAssembly
 * memory: a byte per cell, row by row, cell (x, y) at y * width + x. */
export class Grid extends Owner {
  constructor(width, height) {
    const call = 'new Grid';
    integer(width, 'the width', call);
    integer(height, 'the height', call);
    if (width < 1 || height < 1) {
      throw new RangeError(`${call}: the width and height must be at least 1, not ${width} x ${height}`);
    }
    const size = width * height;
    if (size > 0x7fffffff) {
      throw new RangeError(`${call}: a map of ${width} x ${height} cells is too large`);
    }
    const cells = { opaque: allocateZeroed(size, call), inView: 0 };
    super('Grid', () => {
      wasm._free(cells.opaque);
      if (cells.inView !== 0) wasm._free(cells.inView);
    });
    this._cells = cells;
    this._width = width;
    this._height = height;
  }

  /** Cells in a row. */
  get width() {
    return this._width;
  }

  /** Rows. */
  get height() {
    return this._height;
  }

  _at(x, y, call) {
    this._live(call);
    return cellAt(this._width, this._height, x, y, '', call);
  }

  /** Makes cell (x, y) opaque (true) or clear (false). */
  set(x, y, opaque = true) {
    const at = this._at(x, y, 'Grid.set');
    heapU8()[this._cells.opaque + at] = flag(opaque, 'opaque', 'Grid.set');
  }

  /** Whether cell (x, y) is opaque. */
  get(x, y) {
    const at = this._at(x, y, 'Grid.get');
    return heapU8()[this._cells.opaque + at] !== 0;
  }

  /** Makes every cell opaque (true) or clear (false). */
  fill(opaque) {
    this._live('Grid.fill');
    const at = this._cells.opaque;
    heapU8().fill(flag(opaque, 'opaque', 'Grid.fill'), at, at + this._width * this._height);
  }

  /** Sets row y from `row`, `width` bytes, non-zero for opaque. */
  setRow(y, row) {
    const call = 'Grid.setRow';
    const at = this._at(0, y, call);
    const bytes = bytesOf(row, call);
    if (bytes.length !== this._width) {
      throw new RangeError(`${call}: a row holds ${this._width} cells, not ${bytes.length}`);
    }
    heapU8().set(bytes, this._cells.opaque + at);
  }

  /** Sets every cell from `cells`, width * height bytes row by row,
   * non-zero for opaque. */
  setAll(cells) {
    const call = 'Grid.setAll';
    this._live(call);
    const bytes = bytesOf(cells, call);
    if (bytes.length !== this._width * this._height) {
      throw new RangeError(
        `${call}: the map holds ${this._width * this._height} cells, not ${bytes.length}`);
    }
    heapU8().set(bytes, this._cells.opaque);
  }

  /** A copy of the map: width * height bytes, 1 where opaque. */
  cells() {
    this._live('Grid.cells');
    const at = this._cells.opaque;
    return heapU8().slice(at, at + this._width * this._height);
  }

  // A view's bytes over the map, all 0 between calls.
  _inView(call) {
    if (this._cells.inView === 0) {
      this._cells.inView = allocateZeroed(this._width * this._height, call);
    }
    return this._cells.inView;
  }
}


function gridOf(grid, call) {
  if (!(grid instanceof Grid) || grid._cells === undefined) {
    throw new TypeError(`${call}: the map must be a Grid`);
  }
  grid._live(call);
  return grid;
}

/** What viewers see, a byte per cell of a map of a Grid's size in
 * WebAssembly memory, 1 in view: FieldOfView.mark() adds views to it, the
 * fastest way to take them, and clear() takes them away at the cost of the
 * squares they lie in. */
export class View extends Owner {
  /** All 0, the size of `grid` (which it does not keep). */
  constructor(grid) {
    const call = 'new View';
    gridOf(grid, call);
    const size = grid._width * grid._height;
    const at = allocateZeroed(size, call);
    super('View', () => wasm._free(at));
    this._at = at;
    this._width = grid._width;
    this._height = grid._height;
    // The rows and columns that marks since the last clear() may have set.
    this._box = { left: this._width, top: this._height, right: -1, bottom: -1 };
  }

  get width() {
    return this._width;
  }

  get height() {
    return this._height;
  }

  /** Its bytes, row by row, where they lie in WebAssembly memory: no copy,
   * and valid until the module's memory grows (a call that allocates may
   * grow it): take them again after any such call. */
  bytes() {
    this._live('View.bytes');
    return heapU8().subarray(this._at, this._at + this._width * this._height);
  }

  /** Whether cell (x, y) is in view. */
  has(x, y) {
    this._live('View.has');
    return heapU8()[this._at + cellAt(this._width, this._height, x, y, '', 'View.has')] !== 0;
  }

  /** Every byte 0 again, at the cost of the box around the views marked
   * since the last clear(). */
  clear() {
    this._live('View.clear');
    const box = this._box;
    if (box.right >= box.left) {
      wasm._vantrel_web_clear_box(this._at, this._width, box.left, box.top, box.right, box.bottom);
    }
    this._box = { left: this._width, top: this._height, right: -1, bottom: -1 };
  }

  // Widens the box by the square of `reach` around (x, y).
  _marked(x, y, reach) {
    const box = this._box;
    box.left = Math.max(0, Math.min(box.left, x - reach));
    box.top = Math.max(0, Math.min(box.top, y - reach));
    box.right = Math.min(this._width - 1, Math.max(box.right, x + reach));
    box.bottom = Math.min(this._height - 1, Math.max(box.bottom, y + reach));
  }
}

// ---- Tables ----------------------------------------------------------------

/** A line-of-sight table: its lines from the origin to cells of the quarter
 * plane x >= 0, y >= 0, each the cells it steps through. */
export class Table extends Owner {
  /** Table `radius` (1 to 46340), exactly as the vantrel tool writes it. */
  constructor(radius) {
    const call = 'new Table';
    const handle = radius instanceof TableHandle ? radius.at : makeTable(radius, call);
    super('Table', () => wasm._vantrel_table_free(handle));
    this._handle = handle;
    this._radius = wasm._vantrel_table_radius(handle);
    this._lineCount = wasm._vantrel_table_line_count(handle);
  }

  /** The table's radius. */
  get radius() {
    return this._radius;
  }

  /** Its number of lines. */
  get lineCount() {
    return this._lineCount;
  }

  /** Line `index` (0 to lineCount - 1): its cells from the origin outwards,
   * the origin left out, as x, y pairs. */
  line(index) {
    const call = 'Table.line';
    this._live(call);
    integer(index, 'the index', call);
    if (index < 0 || index >= this.lineCount) {
      throw new RangeError(`${call}: the table has lines 0 to ${this.lineCount - 1}, not ${index}`);
    }
    const length = wasm._vantrel_table_line_length(this._handle, index);
    const at = cellScratch.get(length * kCellBytes, call);
    check(wasm._vantrel_table_line_points(this._handle, index, at, length), call);
    return heap32().slice(at >> 2, (at >> 2) + 2 * length);
  }
}

// Table `radius` of the C API, for `call`.
function makeTable(radius, call) {
  integer(radius, 'the radius', call);
  check(wasm._vantrel_table_make(radius, results), call);
  return heap32()[results >> 2];
}

// A table made by the C API, handed to Table's constructor.
class TableHandle {
  constructor(at) {
    this.at = at;
  }
}

/** The tables of a table file such as LOS.TDF, from its bytes (copied). */
export class TableFile extends Owner {
  constructor(bytes) {
    const call = 'new TableFile';
    const data = bytesOf(bytes, call);
    const at = allocate(data.length, call);
    heapU8().set(data, at);
    const status = wasm._vantrel_table_file_from_bytes(at, data.length, results);
    wasm._free(at);
    check(status, call);
    const handle = heap32()[results >> 2];
    super('TableFile', () => wasm._vantrel_table_file_free(handle));
    this._handle = handle;
    const radii = [];
    const count = wasm._vantrel_table_file_table_count(handle);
    for (let t = 0; t < count; ++t) radii.push(wasm._vantrel_table_file_radius(handle, t));
    this._radii = radii;
  }

  /** The radii of its tables, in the order of the file (a copy). */
  get radii() {
    return this._radii.slice();
  }

  /** Whether it has table `radius`. */
  has(radius) {
    this._live('TableFile.has');
    return Number.isInteger(radius) && this._radii.includes(radius);
  }

  /** Reads and checks table `radius`. Throws a VantrelError with code
   * 'table-file' when there is none or it is not a table. */
  read(radius) {
    const call = 'TableFile.read';
    this._live(call);
    integer(radius, 'the radius', call);
    check(wasm._vantrel_table_file_read(this._handle, radius, results), call);
    return new Table(new TableHandle(heap32()[results >> 2]));
  }
}

// ---- Field of view ---------------------------------------------------------

/** The field of view that a table defines. Views take the map as a Grid and
 * options { walls, symmetric, cone }:
 *  - walls: 'seen' (default; the first opaque cell of each line is in view),
 *    'unseen' (no opaque cell but the viewer's) or 'facing' (the walls that
 *    face the viewer, without holes; they may lie a cell beyond the radius);
 *  - symmetric: true for the view in which two clear cells see each other
 *    or neither does;
 *  - cone: { direction, width } in degrees, clockwise from east (+x) on a
 *    map drawn row 0 at the top: 90 looks south. */
export class FieldOfView extends Owner {
  /** By table `radius` as the vantrel tool writes it, or by a Table. */
  constructor(radiusOrTable) {
    const call = 'new FieldOfView';
    let handle;
    let release;
    let owner = null;
    if (radiusOrTable instanceof FovHandle) {
      ({ at: handle, owner } = radiusOrTable);
      release = () => {};
    } else {
      let table;
      if (radiusOrTable instanceof Table) {
        radiusOrTable._live(call);
        table = radiusOrTable._handle;
      } else {
        table = makeTable(radiusOrTable, call);
      }
      const status = wasm._vantrel_fov_new(table, results);
      if (!(radiusOrTable instanceof Table)) wasm._vantrel_table_free(table);
      check(status, call);
      handle = heap32()[results >> 2];
      release = () => wasm._vantrel_fov_free(handle);
    }
    super('FieldOfView', release);
    if (owner !== null) finalizer.unregister(this);
    this._handle = handle;
    this._owner = owner;
    this._radius = wasm._vantrel_fov_radius(handle);
  }

  /** How far its lines reach from the viewer. */
  get radius() {
    return this._radius;
  }

  free() {
    if (this._owner !== null) return;  // its Sight frees it
    super.free();
  }

  _live(call) {
    if (this._owner !== null) this._owner._live(call);
    super._live(call);
  }

  /** The view from (x, y): width * height bytes, 1 for a cell in view and 0
   * for any other, written to `out` when given (a Uint8Array of that
   * length), else to a new array; returns it. */
  compute(grid, x, y, options, out) {
    return this._compute('FieldOfView.compute', grid, x, y, options, out);
  }

  /** Adds the view from (x, y) to `view` (a View of the grid's size): sets
   * to 1 the byte of each cell in view and touches no other. Costs the view
   * alone, whatever the map's size (but the symmetric view through a cone,
   * which costs the map); allocates nothing after the first symmetric mark.
   * The fastest way to take a view: a game reads the bytes as it draws. */
  mark(grid, x, y, view, options) {
    this._mark('FieldOfView.mark', grid, x, y, view, options);
  }

  /** The cells in view from (x, y) as x, y pairs: [x0, y0, x1, y1, ...],
   * the viewer first, then in the order its lines reach them (row by row
   * for the symmetric view). The array lies in WebAssembly memory, copied
   * nowhere: it holds the cells until the next call of this module, and
   * slice() copies it to keep. Costs the view alone, whatever the map's
   * size (but the symmetric view through a cone, which costs the map). */
  list(grid, x, y, options) {
    return this._list('FieldOfView.list', grid, x, y, options);
  }

  /** Whether a viewer at (x, y) sees the cell (targetX, targetY): the
   * target's byte of compute() with the same options, at the cost of the
   * lines through the target alone (twice that for the symmetric view; the
   * symmetric view through a cone costs the whole view of the map). The
   * first call builds an index of the lines: 12 bytes per cell of the tree
   * and 4 per cell within the radius (radius 12 about 10 KB, 50 about 210
   * KB). */
  sees(grid, x, y, targetX, targetY, options) {
    return this._sees('FieldOfView.sees', grid, x, y, targetX, targetY, options);
  }

  // Each view's work, named `call` in its messages. The options are read
  // first, since reading them may run code of the caller's (a getter) that
  // frees or allocates; then every object is checked, and memory found.

  _compute(call, grid, x, y, options, out) {
    const { bits, hasCone, direction, width } = viewOptions(options, call);
    this._viewer(call, grid, x, y);
    const size = grid._width * grid._height;
    if (out === undefined) {
      out = new Uint8Array(size);
    } else if (!(out instanceof Uint8Array) || out.length !== size) {
      throw new TypeError(`${call}: out must be a Uint8Array of ${size} bytes`);
    }
    const inView = grid._inView(call);
    check(wasm._vantrel_web_compute(this._handle, x, y, grid._width, grid._height,
      grid._cells.opaque, inView, bits, hasCone, direction, width), call);
    const heap = heapU8();
    out.set(heap.subarray(inView, inView + size));
    heap.fill(0, inView, inView + size);
    return out;
  }

  _mark(call, grid, x, y, view, options) {
    const { bits, hasCone, direction, width } = viewOptions(options, call);
    this._viewer(call, grid, x, y);
    if (!(view instanceof View) || view._box === undefined) {
      throw new TypeError(`${call}: view must be a View`);
    }
    view._live(call);
    if (view._width !== grid._width || view._height !== grid._height) {
      throw new RangeError(`${call}: the view is of a ${view._width} x ${view._height} map, ` +
        `the grid ${grid._width} x ${grid._height}`);
    }
    let scratch = 0;
    let scratchSize = 0;
    let inView = 0;
    if ((bits & kSymmetric) !== 0) {
      scratchSize = wasm._vantrel_fov_symmetric_scratch_size(this._handle);
      scratch = symmetricScratch.get(scratchSize, call);
      if (hasCone !== 0) inView = grid._inView(call);
    }
    check(wasm._vantrel_web_mark(this._handle, x, y, grid._width, grid._height,
      grid._cells.opaque, view._at, inView, bits, hasCone, direction, width, scratch,
      scratchSize), call);
    view._marked(x, y, this._radius + 1);
  }

  _list(call, grid, x, y, options) {
    const { bits, hasCone, direction, width } = viewOptions(options, call);
    this._viewer(call, grid, x, y);
    // Room for the square of radius + 1 around the viewer, where every
    // mode's cells lie (facing walls a cell beyond the radius): counted in
    // doubles, which the largest radii need, and out of memory beyond what
    // the memory holds.
    const side = 2 * this._radius + 3;
    const capacity = side * side;
    const inView = grid._inView(call);
    const cells = cellScratch.get(capacity * kCellBytes, call);
    let scratch = 0;
    let scratchSize = 0;
    if ((bits & kSymmetric) !== 0) {
      scratchSize = wasm._vantrel_fov_symmetric_scratch_size(this._handle);
      scratch = symmetricScratch.get(scratchSize, call);
    }
    check(wasm._vantrel_web_list(this._handle, x, y, grid._width, grid._height,
      grid._cells.opaque, inView, bits, hasCone, direction, width, scratch, scratchSize, cells,
      capacity, results), call);
    const heap = heap32();
    const count = heap[results >> 2];
    return heap.subarray(cells >> 2, (cells >> 2) + 2 * count);
  }

  _sees(call, grid, x, y, targetX, targetY, options) {
    const { bits, hasCone, direction, width } = viewOptions(options, call);
    this._viewer(call, grid, x, y);
    integer(targetX, 'targetX', call);
    integer(targetY, 'targetY', call);
    cellAt(grid._width, grid._height, targetX, targetY, 'the target ', call);
    const inView = grid._inView(call);
    check(wasm._vantrel_web_sees(this._handle, x, y, targetX, targetY, grid._width,
      grid._height, grid._cells.opaque, inView, bits, hasCone, direction, width, results), call);
    return heap32()[results >> 2] !== 0;
  }

  // Checks that this and the grid are live, and the viewer on the grid.
  _viewer(call, grid, x, y) {
    this._live(call);
    gridOf(grid, call);
    cellAt(grid._width, grid._height, x, y, 'the viewer ', call);
  }
}

// A field of view that a Sight keeps, handed to FieldOfView's constructor.
class FovHandle {
  constructor(at, owner) {
    this.at = at;
    this.owner = owner;
  }
}

/** The fields of view of every radius up to a largest one (or of a table
 * file's radii), each built when first asked for and kept: the radius is
 * chosen per call. */
export class Sight extends Owner {
  /** Radii 1 to `largestRadius`, or those of a TableFile. */
  constructor(largestRadiusOrFile) {
    const call = 'new Sight';
    if (largestRadiusOrFile instanceof TableFile) {
      largestRadiusOrFile._live(call);
      check(wasm._vantrel_sight_from_file(largestRadiusOrFile._handle, results), call);
    } else {
      integer(largestRadiusOrFile, 'the largest radius', call);
      check(wasm._vantrel_sight_new(largestRadiusOrFile, results), call);
    }
    const handle = heap32()[results >> 2];
    super('Sight', () => wasm._vantrel_sight_free(handle));
    this._handle = handle;
    this._views = new Map();
    this._largestRadius = wasm._vantrel_sight_largest_radius(handle);
  }

  /** The largest radius it has. */
  get largestRadius() {
    return this._largestRadius;
  }

  /** Whether it has radius `radius`. */
  has(radius) {
    this._live('Sight.has');
    return Number.isInteger(radius) && radius >= 1 && radius <= 0x7fffffff &&
      wasm._vantrel_sight_has_radius(this._handle, radius) !== 0;
  }

  /** The field of view of radius `radius`, built now if it is not yet. It
   * belongs to the sight: its free() does nothing, and it is freed with the
   * sight. */
  fieldOfView(radius) {
    return this._fieldOfView(radius, 'Sight.fieldOfView');
  }

  _fieldOfView(radius, call) {
    this._live(call);
    integer(radius, 'the radius', call);
    let view = this._views.get(radius);
    if (view === undefined) {
      check(wasm._vantrel_sight_fov(this._handle, radius, results), call);
      view = new FieldOfView(new FovHandle(heap32()[results >> 2], this));
      this._views.set(radius, view);
    }
    return view;
  }

  /** FieldOfView's compute(), list(), mark() and sees() at radius `radius`. */
  compute(grid, x, y, radius, options, out) {
    const call = 'Sight.compute';
    return this._fieldOfView(radius, call)._compute(call, grid, x, y, options, out);
  }
  list(grid, x, y, radius, options) {
    const call = 'Sight.list';
    return this._fieldOfView(radius, call)._list(call, grid, x, y, options);
  }
  mark(grid, x, y, radius, view, options) {
    const call = 'Sight.mark';
    this._fieldOfView(radius, call)._mark(call, grid, x, y, view, options);
  }
  sees(grid, x, y, targetX, targetY, radius, options) {
    const call = 'Sight.sees';
    return this._fieldOfView(radius, call)._sees(call, grid, x, y, targetX, targetY, options);
  }
}

// ---- Fog of war ------------------------------------------------------------

/** What any of many viewers sees on a Grid (`visible`), and what any has
 * seen since it was made (`explored`). Runs on the calling thread: the
 * library's threads would need WebAssembly threads, which a page has only
 * when served cross-origin isolated, and a build of its own. */
export class FogOfWar extends Owner {
  constructor(grid) {
    const call = 'new FogOfWar';
    gridOf(grid, call);
    const size = grid._width * grid._height;
    const maps = { visible: allocateZeroed(size, call), explored: 0, fog: 0 };
    try {
      maps.explored = allocateZeroed(size, call);
      check(wasm._vantrel_fog_new(1, results), call);
      maps.fog = heap32()[results >> 2];
    } catch (error) {
      wasm._free(maps.visible);
      if (maps.explored !== 0) wasm._free(maps.explored);
      throw error;
    }
    super('FogOfWar', () => {
      wasm._vantrel_fog_free(maps.fog);
      wasm._free(maps.visible);
      wasm._free(maps.explored);
    });
    this._maps = maps;
    this._grid = grid;
    this._width = grid._width;
    this._height = grid._height;
  }

  /** The map it was made for. */
  get grid() {
    return this._grid;
  }

  /** Clears `visible`, as before an update that is to hold its views alone. */
  clearVisible() {
    this._live('FogOfWar.clearVisible');
    const at = this._maps.visible;
    heapU8().fill(0, at, at + this._width * this._height);
  }

  /** Adds to `visible` and `explored` the views by `fov` (a FieldOfView) of
   * `viewers`, x, y pairs ([x0, y0, x1, y1, ...], an Int32Array or an array
   * of numbers). Options: walls and symmetric (no cone). Checks every viewer
   * before it writes anything. */
  update(fov, viewers, options) {
    const call = 'FogOfWar.update';
    // What the caller gave is read first, into an array of this module's:
    // reading it may run code of the caller's (a getter) that frees or
    // allocates. Then every object is checked, and memory found.
    const { bits, hasCone } = viewOptions(options, call);
    if (hasCone !== 0) throw new TypeError(`${call}: fog of war takes no cone`);
    if (viewers === null || typeof viewers !== 'object' || !Number.isInteger(viewers.length) ||
        viewers.length < 0 || viewers.length % 2 !== 0) {
      throw new TypeError(`${call}: viewers must be x, y pairs in an array or an Int32Array`);
    }
    const cells = new Int32Array(viewers.length);
    for (let i = 0; i < viewers.length; i += 2) {
      const x = viewers[i];
      const y = viewers[i + 1];
      if (!Number.isInteger(x) || !Number.isInteger(y)) {
        throw new TypeError(`${call}: viewer ${i >> 1} at (${String(x)}, ${String(y)}) is not at integers`);
      }
      if (x < 0 || y < 0 || x >= this._width || y >= this._height) {
        throw new RangeError(`${call}: viewer ${i >> 1} at (${x}, ${y}) is off the ` +
          `${this._width} x ${this._height} map`);
      }
      cells[i] = x;
      cells[i + 1] = y;
    }
    this._live(call);
    if (!(fov instanceof FieldOfView)) throw new TypeError(`${call}: fov must be a FieldOfView`);
    fov._live(call);
    const grid = gridOf(this._grid, call);
    const at = cellScratch.get(cells.length * 4, call);
    heap32().set(cells, at >> 2);
    check(wasm._vantrel_fog_update(this._maps.fog, fov._handle, at, cells.length / 2, grid._width,
      grid._height, grid._cells.opaque, this._maps.visible, this._maps.explored, bits), call);
  }

  /** A copy of `visible` (or into `out`): width * height bytes, 1 where a
   * viewer of the updates since the last clearVisible() sees the cell. */
  visible(out) {
    return this._copy(this._maps.visible, out, 'FogOfWar.visible');
  }

  /** A copy of `explored` (or into `out`): 1 where any viewer has seen. */
  explored(out) {
    return this._copy(this._maps.explored, out, 'FogOfWar.explored');
  }

  /** Whether cell (x, y) is visible, and explored. */
  isVisible(x, y) {
    return heapU8()[this._maps.visible + this._at(x, y, 'FogOfWar.isVisible')] !== 0;
  }
  isExplored(x, y) {
    return heapU8()[this._maps.explored + this._at(x, y, 'FogOfWar.isExplored')] !== 0;
  }

  // Its maps are its own: they outlive the grid, which update() alone needs.
  _at(x, y, call) {
    this._live(call);
    return cellAt(this._width, this._height, x, y, '', call);
  }

  _copy(at, out, call) {
    this._live(call);
    const size = this._width * this._height;
    if (out === undefined) return heapU8().slice(at, at + size);
    if (!(out instanceof Uint8Array) || out.length !== size) {
      throw new TypeError(`${call}: out must be a Uint8Array of ${size} bytes`);
    }
    out.set(heapU8().subarray(at, at + size));
    return out;
  }
}

// ---- rot.js ----------------------------------------------------------------

// ROT.DIRS[8]'s directions in degrees clockwise from east: north first.
const kRotDirections = [270, 315, 0, 45, 90, 135, 180, 225];

/** rot.js's FOV interface, for code written for ROT.FOV and for
 * ROT.Lighting.setFOV(): new FOV(lightPasses, { topology: 8 }), then
 * compute(x, y, R, callback), compute180 and compute90. The view is
 * vantrel's (walls seen) of radius R on a map without edges, which
 * lightPasses(x, y) describes; each cell is asked at most once per call.
 * compute180 and compute90 look through a cone of that many degrees centred
 * on ROT.DIRS[8][dir].
 * callback(x, y, r, visibility) is called for each cell in view, the
 * viewer first, then row by row; r is max(|dx|, |dy|) from the viewer and
 * visibility 1. The fields of view of each radius are kept until free(). */
export class FOV extends Owner {
  constructor(lightPassesCallback, options = {}) {
    const call = 'new FOV';
    if (typeof lightPassesCallback !== 'function') {
      throw new TypeError(`${call}: lightPasses must be a function (x, y) => boolean`);
    }
    const topology = options?.topology ?? 8;
    if (topology !== 8) {
      throw new RangeError(`${call}: vantrel's lines step to any of 8 neighbours: topology 8 only, not ${topology}`);
    }
    const state = {
      views: new Map(), known: 0, marks: 0, cells: 0, side: 0, depth: 0, filled: new Map(),
      row: new Uint8Array(0), freeWhenDone: false, reach: new Map(),
    };
    super('FOV', () => {
      for (const view of state.views.values()) wasm._vantrel_web_light_passes_free(view);
      for (const at of [state.known, state.marks, state.cells]) if (at !== 0) wasm._free(at);
    });
    this._lightPasses = lightPassesCallback;
    this._options = { topology };
    this._state = state;
  }

  compute(x, y, R, callback) {
    this._view(x, y, R, null, callback, 'FOV.compute');
  }

  compute180(x, y, R, dir, callback) {
    this._view(x, y, R, this._cone(dir, 180, 'FOV.compute180'), callback, 'FOV.compute180');
  }

  compute90(x, y, R, dir, callback) {
    this._view(x, y, R, this._cone(dir, 90, 'FOV.compute90'), callback, 'FOV.compute90');
  }

  _cone(dir, width, call) {
    if (!Number.isInteger(dir) || dir < 0 || dir > 7) {
      throw new RangeError(`${call}: dir must be an index of ROT.DIRS[8], 0 to 7, not ${String(dir)}`);
    }
    return { direction: kRotDirections[dir], width };
  }

  /** Frees its memory now, or, from within one of its own calls (from
   * lightPasses or a callback), once that call ends. */
  free() {
    if (this._state.depth > 0 && !this._freed) {
      this._freed = true;
      finalizer.unregister(this);
      this._state.freeWhenDone = true;
      return;
    }
    super.free();
  }

  _view(x, y, radius, cone, callback, call) {
    this._live(call);
    integer(x, 'x', call);
    integer(y, 'y', call);
    if (typeof callback !== 'function') throw new TypeError(`${call}: callback must be a function`);
    // rot.js takes a radius of any size, and sees whole cells within it.
    if (typeof radius !== 'number') {
      throw new TypeError(`${call}: R must be a number, not ${String(radius)}`);
    }
    if (!(radius >= 0 && radius <= 1000)) {
      throw new RangeError(`${call}: R must be from 0 to 1000, not ${radius}`);
    }
    const R = Math.floor(radius);
    if (x - R < -0x80000000 || x + R > 0x7fffffff || y - R < -0x80000000 || y + R > 0x7fffffff) {
      throw new RangeError(`${call}: the view from (${x}, ${y}) at R ${R} reaches past 32-bit coordinates`);
    }
    if (R === 0) {
      callback(x, y, 0, 1);
      return;
    }
    const state = this._state;
    let view = state.views.get(R);
    if (view === undefined) {
      // How far from the viewer's column its lines reach on each row, by
      // the row's distance from it: from the table's points turned by the
      // symmetries of the square.
      const reach = new Int32Array(R + 1).fill(-1);
      const table = new Table(R);
      for (let i = 0; i < table.lineCount; ++i) {
        const line = table.line(i);
        for (let c = 0; c < line.length; c += 2) {
          const [px, py] = [line[c], line[c + 1]];
          reach[py] = Math.max(reach[py], px);
          reach[px] = Math.max(reach[px], py);
        }
      }
      reach[0] = Math.max(reach[0], 0);
      table.free();
      view = wasm._vantrel_web_light_passes_new(R);
      if (view === 0) throw new VantrelError(`${call}: out of memory`, 'out-of-memory');
      state.views.set(R, view);
      state.reach.set(R, reach);
    }
    const side = 2 * R + 1;
    // A view asked for from within another of this FOV's (from lightPasses
    // or a callback) works in memory of its own, leaving the other's as it
    // is.
    const nested = state.depth > 0;
    if (!nested && side > state.side) {
      for (const at of [state.known, state.marks, state.cells]) if (at !== 0) wasm._free(at);
      state.known = state.marks = state.cells = state.side = 0;
      state.known = allocateZeroed(side * side, call);
      state.marks = allocateZeroed(side * side, call);
      state.cells = allocate(side * side * kCellBytes, call);
      state.side = side;
    }
    const memory = nested ? [] : [state.known, state.marks, state.cells];
    ++state.depth;
    try {
      if (nested) {
        memory.push(allocateZeroed(side * side, call), allocateZeroed(side * side, call),
          allocate(side * side * kCellBytes, call));
      }
      const [known, marks, cellsAt] = memory;
      // The square around the viewer that the last view of this radius
      // filled about, read here first: a call from JavaScript costs less
      // than one from WebAssembly. A row at a time into an array of
      // JavaScript's, which lightPasses cannot move as it could move the
      // WebAssembly memory by growing it.
      // When that view filled half its disc or more, the whole square: the
      // few cells more read here cost less than asking for the rest from
      // WebAssembly, a cell at a time.
      const filled = state.filled.get(R) ?? 0;
      const eager = filled * 2 >= Math.PI * R * R ? R
        : Math.min(R, Math.max(1, Math.ceil(Math.sqrt(filled) / 2)));
      const width = 2 * eager + 1;
      if (!nested && state.row.length !== width) state.row = new Uint8Array(width);
      const row = nested ? new Uint8Array(width) : state.row;
      const reach = state.reach.get(R);
      const lightPasses = this._lightPasses;
      let before;
      let count;
      try {
        for (let dy = -eager; dy <= eager; ++dy) {
          // The cells of the row that lines reach, and no others.
          const span = Math.min(eager, reach[Math.abs(dy)]);
          if (span < 0) continue;
          const cells = 2 * span + 1;
          for (let c = 0; c < cells; ++c) row[c] = lightPasses(x - span + c, y + dy) ? 1 : 2;
          const heap = heapU8();
          for (let c = 0, at = known + (R + dy) * side + R - span; c < cells; ++c) heap[at + c] = row[c];
        }
        before = wasm.setLightPasses(lightPasses);
        const stack = wasm.stackSave();
        try {
          count = wasm._vantrel_web_light_passes_view(view, x, y, eager, known, marks,
            cone === null ? 0 : 1, cone?.direction ?? 0, cone?.width ?? 0, cellsAt);
        } catch (error) {
          // lightPasses threw through the WebAssembly, which left its stack
          // where the call had it.
          wasm.stackRestore(stack);
          throw error;
        }
      } catch (error) {
        // lightPasses threw: the cells it was asked about are forgotten.
        heapU8().fill(0, known, known + side * side);
        heapU8().fill(0, marks, marks + side * side);
        throw error;
      } finally {
        if (before !== undefined) wasm.setLightPasses(before);
      }
      state.filled.set(R, count);
      let cells = heap32();
      let first = cellsAt >> 2;
      if (nested) {
        cells = cells.slice(first, first + 2 * count);
        first = 0;
      }
      for (let c = 0; c < 2 * count; c += 2) {
        // Read anew after each callback, which may have grown the memory.
        const heap = nested ? cells : heap32();
        const cx = heap[first + c];
        const cy = heap[first + c + 1];
        callback(cx, cy, Math.max(Math.abs(cx - x), Math.abs(cy - y)), 1);
      }
    } finally {
      --state.depth;
      if (nested) for (const at of memory) wasm._free(at);
      if (state.depth === 0 && state.freeWhenDone) {
        state.freeWhenDone = false;
        this._release();
      }
    }
  }
}
