// Types of vantrel.mjs: the field of view on a square grid that precomputed
// lines of sight define, computed in WebAssembly.
//
// Cells are (x, y) = (column, row); a map of width x height cells is a byte
// per cell, row by row: cell (x, y) is byte y * width + x. Coordinates are
// 32-bit integers; anything else is a TypeError, as are arrays of the wrong
// size and unknown options. A cell off the map or a cone out of range is a
// RangeError; failures the library reports are VantrelErrors. Every
// message names the call.

/** The version of the library, such as "1.2.0". */
export const version: string;

/** The bytes of WebAssembly memory the module holds: it grows as objects
 * need it, up to 2 GiB, and never shrinks; freed objects' memory is reused. */
export function memoryBytes(): number;

/** A failure that the library reports. */
export class VantrelError extends Error {
  readonly name: 'VantrelError';
  /** 'invalid-argument' (a radius out of range, a table that is no field
   * of view), 'table-file' (bytes that are no table file, or lack the
   * table), 'out-of-memory', or 'internal' (a fault of the library's). */
  readonly code: 'invalid-argument' | 'table-file' | 'out-of-memory' | 'internal';
}

/** Which opaque cells are in view: 'seen' (the default), the first opaque
 * cell of each line; 'unseen', none but the viewer's; 'facing', the walls
 * that face the viewer without holes (an opaque cell next to a clear cell
 * in view that is no farther from the viewer along either axis; it may lie
 * a cell beyond the radius). */
export type Walls = 'seen' | 'unseen' | 'facing';

/** A cone of sight, in degrees clockwise from east (+x) on a map drawn row
 * 0 at the top (90 looks south, 270 north): the cells whose direction from
 * the viewer lies within `width` (above 0, at most 360) centred on
 * `direction` (any finite angle), edges included. */
export interface Cone {
  direction: number;
  width: number;
}

export interface ViewOptions {
  walls?: Walls;
  /** The symmetric view: a clear cell is in view when it sees the viewer
   * too, so that of two clear cells each sees the other or neither does.
   * Its first use with a FieldOfView builds an index of its lines (a radius
   * of 12 takes about 43 KB, 50 about 2.1 MB); at most radius 200. */
  symmetric?: boolean;
  cone?: Cone;
}

/** Bytes as a Uint8Array, an ArrayBuffer or any typed array's bytes. */
export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView;

/** Objects that hold WebAssembly memory free it with free(); a
 * FinalizationRegistry frees what the garbage collector finds unfreed, at
 * a time of its choosing. A freed object throws on use. */
export interface Freeable {
  /** Frees its WebAssembly memory now; later calls do nothing. */
  free(): void;
}

/** A map of width x height cells held in WebAssembly memory, where views
 * read it without a copy. All clear when made. */
export class Grid implements Freeable {
  /** At least 1 x 1, at most 2^31 - 1 cells; RangeError otherwise. */
  constructor(width: number, height: number);
  readonly width: number;
  readonly height: number;
  /** Makes cell (x, y) opaque (true, the default) or clear (a number: non-zero
   * for opaque; anything else is a TypeError). RangeError off the map. */
  set(x: number, y: number, opaque?: boolean | number): void;
  /** Whether cell (x, y) is opaque. */
  get(x: number, y: number): boolean;
  /** Makes every cell opaque or clear. */
  fill(opaque: boolean | number): void;
  /** Row y from `width` bytes, non-zero for opaque. */
  setRow(y: number, row: Bytes): void;
  /** Every cell from width * height bytes, row by row, non-zero for opaque. */
  setAll(cells: Bytes): void;
  /** A copy of the map, 1 where opaque. */
  cells(): Uint8Array;
  free(): void;
}

/** What viewers see, a byte per cell (1 in view) of a map of a Grid's size,
 * in WebAssembly memory: FieldOfView.mark() adds views to it. */
export class View implements Freeable {
  /** All 0, the size of `grid` (which it does not keep). */
  constructor(grid: Grid);
  readonly width: number;
  readonly height: number;
  /** Its bytes, row by row, where they lie in WebAssembly memory: no copy,
   * valid until the module's memory grows (any call that allocates may grow
   * it): take them again after such a call. */
  bytes(): Uint8Array;
  has(x: number, y: number): boolean;
  /** All 0 again, at the cost of the box around the views marked since the
   * last clear(). */
  clear(): void;
  free(): void;
}

/** A line-of-sight table: its lines from the origin to cells of the quarter
 * plane x >= 0, y >= 0, each the cells it steps through. */
export class Table implements Freeable {
  /** Table `radius` (1 to 46340) exactly as the vantrel tool writes it. */
  constructor(radius: number);
  readonly radius: number;
  readonly lineCount: number;
  /** Line `index`'s cells from the origin outwards (the origin left out),
   * as x, y pairs. */
  line(index: number): Int32Array;
  free(): void;
}

/** The tables of a table file such as LOS.TDF, from its bytes (copied).
 * VantrelError 'table-file' when they are no table file. */
export class TableFile implements Freeable {
  constructor(bytes: Bytes);
  /** The radii of its tables, in the order of the file. */
  readonly radii: number[];
  has(radius: number): boolean;
  /** Reads and checks table `radius`; VantrelError 'table-file' when there
   * is none or it is damaged. The table outlives the file. */
  read(radius: number): Table;
  free(): void;
}

/** The field of view that a table defines: each line, turned by the 8
 * symmetries of the square, is walked from the viewer up to its first
 * opaque cell or the map's edge. */
export class FieldOfView implements Freeable {
  /** By table `radius` as the vantrel tool writes it, or by a Table (which
   * may be freed after). Up to 64 bytes per point of the table (a radius of
   * 50 takes about 200 KB). */
  constructor(radiusOrTable: number | Table);
  /** How far its lines reach. */
  readonly radius: number;
  /** The view from (x, y), a byte per cell, 1 in view: into `out` (width *
   * height bytes) when given, else a new array; returns it. Costs clearing
   * and copying the map's bytes, and the walk; pass `out` in a loop.
   * RangeError for a viewer off the map. */
  compute(grid: Grid, x: number, y: number, options?: ViewOptions, out?: Uint8Array): Uint8Array;
  /** Adds the view from (x, y) to `view` (a View of the grid's size): sets
   * to 1 the byte of each cell in view and touches no other. Costs the view
   * alone, whatever the map's size (the symmetric view through a cone costs
   * the map). The fastest way: a game reads the bytes as it draws, then
   * clears the View. */
  mark(grid: Grid, x: number, y: number, view: View, options?: ViewOptions): void;
  /** The cells in view as x, y pairs, the viewer first, then as the lines
   * reach them (row by row for the symmetric view). The array lies in
   * WebAssembly memory and holds the cells until the next call of this
   * module: slice() it to keep it. Costs the view alone, whatever the map's
   * size (the symmetric view through a cone costs the map). The fastest
   * way. */
  list(grid: Grid, x: number, y: number, options?: ViewOptions): Int32Array;
  /** Whether a viewer at (x, y) sees (targetX, targetY): the target's byte
   * of compute() with the same options, at the cost of the lines through
   * it. */
  sees(grid: Grid, x: number, y: number, targetX: number, targetY: number,
    options?: ViewOptions): boolean;
  /** Does nothing for a Sight's field of view, which its Sight frees. */
  free(): void;
}

/** The fields of view of every radius up to a largest one, or of a table
 * file's tables, each built when first used and kept: the radius is chosen
 * per call. */
export class Sight implements Freeable {
  /** Radii 1 to `largestRadius` (at most 32767), or a file's radii. */
  constructor(largestRadiusOrFile: number | TableFile);
  readonly largestRadius: number;
  has(radius: number): boolean;
  /** Radius `radius`'s field of view, owned by the sight. */
  fieldOfView(radius: number): FieldOfView;
  compute(grid: Grid, x: number, y: number, radius: number, options?: ViewOptions,
    out?: Uint8Array): Uint8Array;
  /** As FieldOfView.list: the array lies in WebAssembly memory until the
   * next call of this module. */
  list(grid: Grid, x: number, y: number, radius: number, options?: ViewOptions): Int32Array;
  mark(grid: Grid, x: number, y: number, radius: number, view: View, options?: ViewOptions): void;
  sees(grid: Grid, x: number, y: number, targetX: number, targetY: number, radius: number,
    options?: ViewOptions): boolean;
  free(): void;
}

/** What any of many viewers sees on a Grid (visible) and what any has seen
 * since (explored), on the calling thread. */
export class FogOfWar implements Freeable {
  /** Two maps of the grid's size, all 0. */
  constructor(grid: Grid);
  readonly grid: Grid;
  /** Clears visible, before an update that is to hold its views alone. */
  clearVisible(): void;
  /** Adds the views by `fov` of `viewers`, x, y pairs, to visible and
   * explored. Options: walls and symmetric (no cone). Every viewer is
   * checked before anything is written; a RangeError names the first off
   * the map. */
  update(fov: FieldOfView, viewers: ArrayLike<number>, options?: Omit<ViewOptions, 'cone'>): void;
  visible(out?: Uint8Array): Uint8Array;
  explored(out?: Uint8Array): Uint8Array;
  isVisible(x: number, y: number): boolean;
  isExplored(x: number, y: number): boolean;
  free(): void;
}

/** rot.js's FOV interface (ROT.FOV, ROT.Lighting.setFOV): vantrel's view
 * (walls seen) of radius R on a map without edges that lightPasses
 * describes, each cell asked at most once per call. It keeps the field of
 * view of each R it is asked for until free(); freed from within its own
 * call (from lightPasses or a callback), it frees once that call ends. */
export class FOV implements Freeable {
  /** topology 8 only: vantrel's lines step to any of 8 neighbours. */
  constructor(lightPasses: (x: number, y: number) => boolean, options?: { topology?: 8 });
  /** Calls callback(x, y, r, 1) for each cell in view, the viewer first; r
   * is max(|dx|, |dy|). R from 0 to 1000, whole cells within it (7.5 is 7);
   * the view must stay within 32-bit coordinates (RangeError). Radius 1 is
   * the four neighbours, as vantrel's table 1 has it. */
  compute(x: number, y: number, R: number,
    callback: (x: number, y: number, r: number, visibility: number) => void): void;
  /** Through a cone of 180 or 90 degrees centred on ROT.DIRS[8][dir]. */
  compute180(x: number, y: number, R: number, dir: number,
    callback: (x: number, y: number, r: number, visibility: number) => void): void;
  compute90(x: number, y: number, R: number, dir: number,
    callback: (x: number, y: number, r: number, visibility: number) => void): void;
  free(): void;
}
